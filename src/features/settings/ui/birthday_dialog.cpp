/*
 * Lets the user edit the date of birth in a modal dialog. open() loads the stored date, builds the
 * dialog with it and ties closeRequested() to the modal, which both Cancel and a successful save
 * use to close. _saving and the pickers together decide how the Save button looks, so updateSave()
 * has to run after each change to either. save() works on local copies across its wait, because
 * the dialog may be gone when the answer comes.
 */
#include "features/settings/ui/birthday_dialog.h"

#include "core/api/api_service.h"
#include "core/async/clock.h"
#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/session/user_profile.h"
#include "features/settings/ui/birth_date_pickers.h"
#include "widgets/centred_modal.h"
#include "widgets/desktop_alert_card.h"
#include "widgets/progress_ring.h"
#include "widgets/snackbar_helper.h"

#include <QLoggingCategory>
#include <QPushButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcBirthdaySetting, "corvessa.settings.birthday")

namespace {

struct BirthDate {
    std::optional<int> month, day, year;
};

// The date of birth as "/me" holds it: the "data" object when there is one, else the body.
QCoro::Task<BirthDate> loadBirthDate(ApiService &api)
{
    const ApiResponse response = co_await api.getProfile();
    const QJsonObject body = response.data.toObject();
    const QJsonObject profile = body.value(QStringLiteral("data")).isObject() ? body.value(QStringLiteral("data")).toObject() : body;
    // A body that is no object became an empty one above; it yields an empty date without being
    // parsed.
    if (!response.data.isObject())
        co_return BirthDate{};
    const UserProfile user = UserProfile::fromJson(profile);
    co_return BirthDate{user.dobMonth, user.dobDay, user.dobYear};
}

} // namespace

BirthdayDialog::BirthdayDialog(Deps deps, std::optional<int> month, std::optional<int> day, std::optional<int> year, QWidget *parent)
    : QWidget(parent), _deps(std::move(deps))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *card = new DesktopAlertCard(QStringLiteral("Set Birthday"), this);
    layout->addWidget(card);
    // The last label setting, true, asks for two-digit days.
    _pickers = new BirthDatePickers({QStringLiteral("Month"), QStringLiteral("Day"), QStringLiteral("Year"), true},
                                    _deps.clock.now().date());
    _pickers->setMinimumWidth(360);
    _pickers->setDate(month, day, year);
    card->addWidget(_pickers, 16);
    QPushButton *cancel = card->addButton(QStringLiteral("Cancel"), false);
    _save = card->addButton(QStringLiteral("Save"), true);
    // Measured while the button still says "Save", so it does not shrink when updateSave() empties
    // the text for the ring.
    _save->setMinimumWidth(_save->sizeHint().width() + 16);
    _progress = new ProgressRing(20, _save);
    _progress->hide();
    connect(cancel, &QPushButton::clicked, this, &BirthdayDialog::closeRequested);
    connect(_save, &QPushButton::clicked, this, [this] { launchGuarded(save(), QStringLiteral("Birthday save")); });
    connect(_pickers, &BirthDatePickers::changed, this, &BirthdayDialog::updateSave);
    // setDate() ran before changed() was connected, so the first state of the button is set here.
    updateSave();
}

void BirthdayDialog::updateSave()
{
    _save->setEnabled(!_saving && _pickers->month() && _pickers->day());
    _save->setText(_saving ? QString() : QStringLiteral("Save"));
    // Centred anew at each call, since the layout may have changed the button's size.
    _progress->move((_save->width() - _progress->width()) / 2, (_save->height() - _progress->height()) / 2);
    _progress->setVisible(_saving);
}

QCoro::Task<> BirthdayDialog::save()
{
    if (_saving || !_pickers->month() || !_pickers->day())
        co_return;
    QPointer<BirthdayDialog> self(this);
    ApiService &api = _deps.api;
    const std::function<void()> profileChanged = _deps.profileChanged;
    _saving = true;
    updateSave();
    std::optional<QString> failure;
    try {
        // The order is day, month, year, unlike setDate(). All three have the same type, so the
        // compiler would not notice a swap.
        co_await api.updateDob(_pickers->day(), _pickers->month(), _pickers->year());
    } catch (...) {
        // Only noted here, so that the check for a closed dialog below covers success and failure
        // alike.
        failure = describeException(std::current_exception());
    }
    // Must come before any member is touched: the dialog may have been destroyed during the wait.
    if (!self)
        co_return;
    if (failure) {
        _saving = false;
        updateSave();
        SnackbarHelper::showError(this, QStringLiteral("Failed: ") + *failure);
        co_return;
    }
    if (profileChanged)
        profileChanged();
    // Fetched before closeRequested() dismisses the modal, so that the message appears on the
    // window and not on the closing dialog.
    QWidget *window = this->window();
    Q_EMIT closeRequested();
    SnackbarHelper::showSuccess(window, QStringLiteral("Birthday updated successfully"));
}

QCoro::Task<> BirthdayDialog::open(QPointer<QWidget> hub, Deps deps)
{
    BirthDate date;
    try {
        date = co_await loadBirthDate(deps.api);
    } catch (...) {
        // The date stays empty after a failure, and the dialog opens with nothing chosen.
        qCDebug(lcBirthdaySetting).noquote() << QStringLiteral("Failed to load birthday: ") + describeException(std::current_exception());
    }
    if (!hub)
        co_return;
    auto *dialog = new BirthdayDialog(std::move(deps), date.month, date.day, date.year);
    CentredModal *modal = CentredModal::open(hub, dialog);
    connect(dialog, &BirthdayDialog::closeRequested, modal, &CentredModal::dismiss);
}

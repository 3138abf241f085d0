/*
 * The form behind both creating and editing a broadcast list. The base class lays out the fields,
 * checks the input and drives the request; each screen supplies submit() for the request and
 * completed() for what follows a success when embedded. save() checks the fields and sets the busy
 * state, then run() awaits submit(). A failure shows a toast and leaves the form open for another
 * try; a success ends the busy state, closes the form and then shows its toast in the window.
 */
#include "features/broadcast_lists/ui/broadcast_list_form.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "features/broadcast_lists/broadcast_repository.h"
#include "features/broadcast_lists/ui/broadcast_style.h"
#include "features/broadcast_lists/ui/recipient_picker.h"
#include "widgets/form_page_parts.h"
#include "widgets/progress_ring.h"
#include "widgets/shell_glyphs.h"
#include "widgets/snackbar_helper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QLabel *fieldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("fieldLabel"));
    return label;
}

} // namespace

BroadcastListForm::BroadcastListForm(BroadcastScreensDeps deps, bool embedded, Wording wording, const std::optional<BroadcastList> &initial,
                                     QWidget *parent)
    : QWidget(parent), _deps(std::move(deps)), _embedded(embedded), _wording(std::move(wording))
{
    setObjectName(QStringLiteral("BroadcastListForm"));
    setAttribute(Qt::WA_StyledBackground);
    const BroadcastStyle style = BroadcastStyle::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Either this title bar with its tick or the button at the foot is built, never both, which is
    // why setBusy and saveButton test for them.
    if (!embedded) {
        const FormTitleBar titleBar = makeFormTitleBar(_wording.title, style.text, this);
        connect(titleBar.back, &QToolButton::clicked, this, &BroadcastListForm::closeRequested);
        _tick = formIconButton(ShellGlyph::check, QStringLiteral("Save"), style.accent, titleBar.bar);
        connect(_tick, &QToolButton::clicked, this, &BroadcastListForm::save);
        titleBar.row->addWidget(_tick);
        // Stands next to the tick and takes its place while a save runs.
        _tickBusy = new ProgressRing(20, titleBar.bar);
        _tickBusy->hide();
        titleBar.row->addWidget(_tickBusy);
        column->addWidget(titleBar.bar);
    }

    const VerticalScroll scroll = makeVerticalScroll(this);
    QWidget *content = scroll.content;
    auto *fields = new QVBoxLayout(content);
    fields->setContentsMargins(16, 16, 16, 16);
    fields->setSpacing(6);
    fields->addWidget(fieldLabel(QStringLiteral("Name *"), content));
    _name = new QLineEdit(content);
    _name->setObjectName(QStringLiteral("nameField"));
    _name->setAccessibleName(QStringLiteral("Name *"));
    fields->addWidget(_name);
    fields->addSpacing(10);
    fields->addWidget(fieldLabel(QStringLiteral("Description (optional)"), content));
    _description = new QPlainTextEdit(content);
    _description->setObjectName(QStringLiteral("descriptionField"));
    _description->setAccessibleName(QStringLiteral("Description (optional)"));
    // Three lines of text and 22 pixels more: a line spacing of 16 gives a height of 70.
    _description->setFixedHeight(QFontMetrics(_description->font()).lineSpacing() * 3 + 22);
    fields->addWidget(_description);
    fields->addSpacing(16);
    _heading = new QLabel(content);
    _heading->setObjectName(QStringLiteral("heading"));
    fields->addWidget(_heading);
    fields->addSpacing(4);
    _picker = new RecipientPicker(_deps.contacts, initial ? initial->recipients : QList<BroadcastRecipient>{}, content);
    fields->addWidget(_picker);
    fields->addStretch();
    column->addWidget(scroll.area, 1);

    if (embedded) {
        auto *footer = new QWidget(this);
        auto *footerLayout = new QVBoxLayout(footer);
        footerLayout->setContentsMargins(16, 8, 16, 16);
        _button = new QPushButton(_wording.buttonText, footer);
        _button->setObjectName(QStringLiteral("actionButton"));
        _button->setFixedHeight(BroadcastStyle::kActionButtonHeight);
        _button->setCursor(Qt::PointingHandCursor);
        auto *ring = new ProgressRing(20, _button);
        // setBusy looks the ring up by this name, so the two must change together.
        ring->setObjectName(QStringLiteral("busyRing"));
        ring->hide();
        auto *inButton = new QHBoxLayout(_button);
        inButton->addWidget(ring, 0, Qt::AlignCenter);
        connect(_button, &QPushButton::clicked, this, &BroadcastListForm::save);
        footerLayout->addWidget(_button);
        column->addWidget(footer);
    }

    if (initial) {
        _name->setText(initial->name);
        _description->setPlainText(initial->description.value_or(QString()));
    }
    connect(_picker, &RecipientPicker::selectionChanged, this, &BroadcastListForm::updateHeading);
    // The picker was built before the connection above, so a selection it started with raised no
    // signal here and has to be counted now.
    updateHeading();
    applyLook();
}

QAbstractButton *BroadcastListForm::saveButton() const
{
    // The cast gives both arms of the conditional the same pointer type. An embedded form answers
    // with the button at its foot, a page with the tick.
    return _button ? static_cast<QAbstractButton *>(_button) : _tick;
}

void BroadcastListForm::updateHeading()
{
    _heading->setText(QStringLiteral("Select Recipients (%1 selected)").arg(_picker->rows()->selected().size()));
}

void BroadcastListForm::save()
{
    // Keeps a second request from starting while one is under way, whichever way save() is called.
    if (_busy)
        return;
    // Trimmed before the check, so a name of blanks alone counts as empty; the trimmed text is
    // also what gets sent.
    const QString name = _name->text().trimmed();
    if (name.isEmpty()) {
        SnackbarHelper::showInfo(this, QStringLiteral("Please enter a name"));
        return;
    }
    const QList<qint64> recipients = _picker->rows()->selected();
    if (recipients.isEmpty()) {
        SnackbarHelper::showInfo(this, QStringLiteral("Please select at least one recipient"));
        return;
    }
    const QString description = _description->toPlainText().trimmed();
    // Must come before the launch: a QCoro task starts running at once, and a request that ended
    // without suspending would clear the busy state before it was set, leaving the form locked.
    setBusy(true);
    launchGuarded(run(name, description.isEmpty() ? std::nullopt : std::optional<QString>(description), recipients), objectName() + QStringLiteral(" save"));
}

QCoro::Task<> BroadcastListForm::run(QString name, std::optional<QString> description, QList<qint64> recipients)
{
    // The form can be deleted while the request runs. After the await no member may be touched
    // until stillAlive(self) has answered.
    QPointer<BroadcastListForm> self(this);
    std::exception_ptr failure;
    try {
        QCoro::Task<> request = submit(std::move(name), std::move(description), std::move(recipients));
        co_await std::move(request);
    } catch (...) {
        // Kept instead of handled here, so that one check for a living form covers success and
        // failure alike.
        failure = std::current_exception();
    }
    // A form closed meanwhile shows nothing: the request was not cancelled, its outcome just has
    // no screen left to tell.
    if (!stillAlive(self))
        co_return;
    if (failure) {
        // A BroadcastException brings its own prefix, so the toast reads "Failed to create
        // broadcast list: Exception: Failed to create broadcast list: " and then the cause.
        SnackbarHelper::showError(this, _wording.failure + broadcastFailureText(failure));
        setBusy(false);
        co_return;
    }
    // Done while the form surely exists, since completed() or a slot of closeRequested may delete
    // it.
    setBusy(false);
    // The toast belongs to the window: the modal or page that showed the form closes first.
    const QPointer<QWidget> toastContext(window());
    // Copied out first for the same reason: after the form has closed, _wording may be gone.
    const QString success = _wording.success;
    if (_embedded)
        completed();
    else
        Q_EMIT closeRequested();
    // The window may have gone together with the form, and then there is nowhere to show the
    // toast.
    if (toastContext)
        SnackbarHelper::showSuccess(toastContext, success);
}

void BroadcastListForm::setBusy(bool busy)
{
    _busy = busy;
    if (_button) {
        _button->setEnabled(!busy);
        // The text gives way to the ring, which lies centred inside the button, and comes back
        // when the save ends.
        _button->setText(busy ? QString() : _wording.buttonText);
        _button->findChild<QWidget *>(QStringLiteral("busyRing"))->setVisible(busy);
    }
    if (_tick) {
        _tick->setVisible(!busy);
        _tickBusy->setVisible(busy);
    }
}

void BroadcastListForm::applyLook()
{
    setStyleSheet(BroadcastStyle::current().sheet(objectName()));
}

CreateBroadcastScreen::CreateBroadcastScreen(BroadcastScreensDeps deps, bool embedded, std::function<void()> onCreated, QWidget *parent)
    : BroadcastListForm(std::move(deps), embedded,
                        {QStringLiteral("Create Broadcast List"), QStringLiteral("Create broadcast list"), QStringLiteral("Broadcast list created successfully"),
                         QStringLiteral("Failed to create broadcast list: ")},
                        std::nullopt, parent),
      _onCreated(std::move(onCreated))
{
    // The style sheet is made for the object name, and the base constructor applied the one for
    // "BroadcastListForm". The new name therefore needs its own sheet, set after the rename.
    setObjectName(QStringLiteral("CreateBroadcastScreen"));
    setStyleSheet(BroadcastStyle::current().sheet(objectName()));
}

// The returned list is dropped: even an empty result means the service made the list, so whatever
// does not throw counts as success.
QCoro::Task<> CreateBroadcastScreen::submit(QString name, std::optional<QString> description, QList<qint64> recipients)
{
    (void)co_await _deps.repository.createBroadcastList(std::move(name), std::move(description), std::move(recipients));
}

void CreateBroadcastScreen::completed()
{
    // The callback may be empty. It runs only for an embedded form; a page emits closeRequested
    // instead.
    if (_onCreated)
        _onCreated();
}

// The list goes to the base class as a copy, not moved, because its id is still read for _listId
// afterwards.
EditBroadcastScreen::EditBroadcastScreen(BroadcastScreensDeps deps, BroadcastList broadcastList, bool embedded, std::function<void()> onSaved,
                                         QWidget *parent)
    : BroadcastListForm(std::move(deps), embedded,
                        {QStringLiteral("Edit Broadcast List"), QStringLiteral("Save changes"), QStringLiteral("Broadcast list updated successfully"),
                         QStringLiteral("Failed to update broadcast list: ")},
                        broadcastList, parent),
      _listId(broadcastList.id), _onSaved(std::move(onSaved))
{
    setObjectName(QStringLiteral("EditBroadcastScreen"));
    setStyleSheet(BroadcastStyle::current().sheet(objectName()));
}

QCoro::Task<> EditBroadcastScreen::submit(QString name, std::optional<QString> description, QList<qint64> recipients)
{
    // Copied before the await, because the form may be deleted while the request runs and the
    // refresh below has to happen all the same. listCells is called only after the answer, so it
    // gives the cells in use by then, even if the account changed meanwhile.
    const qint64 listId = _listId;
    BroadcastScreensDeps deps = _deps;
    (void)co_await deps.repository.updateBroadcastList(listId, std::move(name), std::move(description), std::move(recipients));
    // The composer reads the kept copy of the list: it must show the recipients just saved.
    deps.listCells().refresh(listId);
}

// By the time this runs, submit() has already asked for the refresh of the kept copy, so the
// callback need not do so. As with a create, a page does not come here.
void EditBroadcastScreen::completed()
{
    if (_onSaved)
        _onSaved();
}

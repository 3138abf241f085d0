/*
 * Builds the page for picking people and sends the pick to the chat repository. Typing restarts a
 * timer that feeds the picker's query, and selection changes in the picker's model update the
 * count on the button. A press runs addParticipants(), which sorts the picked people into phone
 * numbers and names without one, enters the busy state and launches run(). That coroutine awaits
 * the repository, leaves the busy state and reports in a toast; it asks for the page to be closed
 * only after a success.
 */
#include "features/groups/ui/add_participant_screen.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "data/chats/chat_repository.h"
#include "features/groups/ui/group_admin_style.h"
#include "features/groups/ui/group_people_picker.h"
#include "widgets/progress_ring.h"
#include "widgets/shell_glyphs.h"
#include "widgets/snackbar_helper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

AddParticipantScreen::AddParticipantScreen(GroupAdminDeps deps, qint64 groupId, const QList<qint64> &memberIds, QWidget *parent)
    : QWidget(parent), _deps(std::move(deps)), _groupId(groupId)
{
    setObjectName(QStringLiteral("AddParticipantScreen"));
    setAttribute(Qt::WA_StyledBackground);
    const GroupAdminStyle style = GroupAdminStyle::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("titleBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(GroupAdminStyle::kTitleBarHeight);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 0, 12, 0);
    auto *back = new QToolButton(bar);
    back->setAccessibleName(QStringLiteral("Back"));
    // Scaling x by -1 mirrors the right chevron into one that points left.
    back->setIcon(QIcon(ShellGlyphs::pixmap(ShellGlyph::chevronRight, 22, style.text, devicePixelRatioF()).transformed(QTransform().scale(-1, 1))));
    back->setFixedSize(36, 36);
    connect(back, &QToolButton::clicked, this, [this] { Q_EMIT closeRequested(false); });
    barRow->addWidget(back);
    auto *title = new QLabel(QStringLiteral("Add Participants"), bar);
    title->setObjectName(QStringLiteral("title"));
    barRow->addWidget(title, 1);
    _add = new QPushButton(bar);
    _add->setObjectName(QStringLiteral("addButton"));
    _add->setCursor(Qt::PointingHandCursor);
    connect(_add, &QPushButton::clicked, this, &AddParticipantScreen::addParticipants);
    barRow->addWidget(_add);
    _addBusy = new ProgressRing(20, bar);
    _addBusy->hide();
    barRow->addWidget(_addBusy);
    column->addWidget(bar);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 12, 16, 12);
    body->setSpacing(10);
    _search = new QLineEdit(this);
    _search->setPlaceholderText(QStringLiteral("Search people"));
    _search->addAction(QIcon(ShellGlyphs::pixmap(ShellGlyph::search, 18, style.muted, devicePixelRatioF())), QLineEdit::LeadingPosition);
    body->addWidget(_search);
    _picker = new GroupPeoplePicker(_deps.chats,
                                    GroupCandidateRules{.skipSavedMessages = false,
                                                        .excludedIds = QSet<qint64>(memberIds.cbegin(), memberIds.cend()),
                                                        .blankNameIsUnknown = true},
                                    false, this);
    body->addWidget(_picker, 1);
    column->addLayout(body, 1);

    // The timer is made once and stopped at once, so nothing fires before the first keystroke.
    // Each change restarts it, and the text is read when it fires, not when it was typed.
    _searchTimer = _deps.clock.singleShot(kSearchDelayMs, this, [this] { _picker->setQuery(_search->text().trimmed().toLower()); });
    _searchTimer->stop();
    connect(_search, &QLineEdit::textChanged, this, [this] { _searchTimer->restart(); });
    connect(_picker->model(), &GroupCandidatesModel::selectionChanged, this, &AddParticipantScreen::updateButton);
    // No selection signal has arrived yet, so the first "Add (0)" is set by hand.
    updateButton();
    setStyleSheet(style.sheet(objectName()) + QStringLiteral("#addButton { background: transparent; border: none; font-size: 14px; font-weight: 600; }"));
}

AddParticipantScreen::~AddParticipantScreen() = default;

void AddParticipantScreen::updateButton()
{
    const qsizetype count = _picker->model()->selected().size();
    _add->setText(QStringLiteral("Add (%1)").arg(count));
    // At zero the button is muted but not disabled, so a press still reaches addParticipants() and
    // its hint.
    const QColor ink = count > 0 ? GroupAdminStyle::current().accent : GroupAdminStyle::current().muted;
    _add->setStyleSheet(QStringLiteral("color: %1;").arg(ink.name()));
}

void AddParticipantScreen::addParticipants()
{
    // Hiding the button does not stop a direct call of this public method, so the flag is what
    // keeps a second request from starting while one is under way.
    if (_adding)
        return;
    const QList<qint64> selected = _picker->model()->selected();
    if (selected.isEmpty()) {
        SnackbarHelper::showInfo(this, QStringLiteral("Select at least one person to add"));
        return;
    }
    // The service adds people by phone number: who has none is named instead of silently dropped.
    QStringList phones;
    QStringList leftOut;
    for (const qint64 id : selected) {
        const std::optional<User> user = _picker->candidate(id);
        if (!user)
            continue;
        if (user->phone && !user->phone->trimmed().isEmpty())
            phones.append(user->phone->trimmed());
        else
            leftOut.append(user->name);
    }
    setAdding(true);
    launchGuarded(run(phones, leftOut), QStringLiteral("Add group participants"));
}

// Sends the numbers and reports the outcome. The lists are taken by value, so they live in the
// coroutine's frame after addParticipants() has returned.
QCoro::Task<> AddParticipantScreen::run(QStringList phones, QStringList leftOut)
{
    // The page can be destroyed while the call is awaited; the guard is checked before any member
    // is used again.
    QPointer<AddParticipantScreen> self(this);
    std::exception_ptr failure;
    try {
        co_await _deps.chats.addGroupMembersByPhones(_groupId, phones);
    } catch (...) {
        // The exception is kept for later so that the check for a living page and the end of the
        // busy state serve both outcomes.
        failure = std::current_exception();
    }
    if (!stillAlive(self))
        co_return;
    setAdding(false);
    if (failure) {
        QString cause = describeException(failure);
        if (!leftOut.isEmpty())
            cause += QStringLiteral(" (no phone number: ") + leftOut.join(QStringLiteral(", ")) + u')';
        SnackbarHelper::showError(this, QStringLiteral("Failed to add participants: ") + cause);
        co_return;
    }
    // The window is looked up before the signal, since a receiver may delete this page. After it
    // only the window pointer and the coroutine's own list are used, and the toast is dropped when
    // the window is gone too.
    const QPointer<QWidget> toastContext(window());
    Q_EMIT closeRequested(true);
    if (!toastContext)
        co_return;
    if (leftOut.isEmpty())
        SnackbarHelper::showSuccess(toastContext, QStringLiteral("Participants added successfully"));
    else
        SnackbarHelper::showWarning(toastContext, QStringLiteral("Participants added; not added (no phone number): ") + leftOut.join(QStringLiteral(", ")));
}

void AddParticipantScreen::setAdding(bool adding)
{
    // Flag, button and ring change together here, so what the user sees agrees with the guard in
    // addParticipants().
    _adding = adding;
    _add->setVisible(!adding);
    _addBusy->setVisible(adding);
}

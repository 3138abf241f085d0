/*
 * Builds the account list page and carries out switching, removing and adding accounts. A watched
 * cell drives render(), which replaces the whole content with a spinner, an error with a retry
 * button, a prompt to add an account, or one card per account. Card clicks and the card menus lead
 * to the switchTo() and remove() coroutines, which do their work through the functions handed in
 * with Deps. The current account id is read once in the constructor and isCurrent() compares
 * against that copy, so it does not follow later changes of the preference. After a wait the
 * coroutines test a QPointer before they touch the page again.
 */
#include "features/multi_account/ui/account_switcher_screen.h"

#include "core/async/launch.h"
#include "core/logging/log_categories.h"
#include "core/prefs/preferences.h"
#include "core/session/session_keys.h"
#include "features/multi_account/account_repository.h"
#include "features/multi_account/ui/add_account_dialog.h"
#include "widgets/centred_modal.h"
#include "widgets/clickable_frame.h"
#include "widgets/colored_avatar.h"
#include "widgets/desktop_glass_popup.h"
#include "widgets/desktop_theme.h"
#include "widgets/snackbar_helper.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// An entry without an action is shown greyed and does nothing.
DesktopGlassMenuItem menuItem(ShellGlyph icon, const QString &label, std::function<void()> onTap, bool destructive = false,
                              std::optional<QColor> colour = std::nullopt)
{
    DesktopGlassMenuItem item;
    item.icon = icon;
    item.label = label;
    // Calling an empty std::function throws std::bad_function_call, so a missing action is
    // replaced by a lambda that does nothing.
    item.onTap = onTap ? std::move(onTap) : [] {};
    item.isDestructive = destructive;
    item.color = colour;
    return item;
}

void logFailure(const char *prefix, const std::exception_ptr &failure)
{
    // The plus binds tighter than the stream operator, so prefix and description go out as one
    // string; noquote() prints it without quotation marks and escapes.
    qCDebug(lcAuth).noquote() << QString::fromUtf8(prefix) + describeException(failure);
}

} // namespace

// The base class is initialised before the members, so deps.theme is read before deps is moved
// from. The account id has to come from _deps, not from the emptied parameter, which works because
// _deps is declared before _currentAccountId.
AccountSwitcherScreen::AccountSwitcherScreen(Deps deps, QWidget *parent)
    : AccountPage(deps.theme, QStringLiteral("AccountSwitcherScreen"), QStringLiteral("Switch Account"), parent), _deps(std::move(deps)),
      _currentAccountId(_deps.prefs.getInt(SessionKeys::currentAccountId))
{
    // Every opening asks the service again.
    _deps.accounts.reload();
    watchCell(_deps.accounts, this, [this] { render(); });
    // Draws the state the cell is in now, so the page has content without waiting for the next
    // change.
    render();
}

void AccountSwitcherScreen::goAfterEvent(QObject *page, const QString &location) const
{
    // The router replaces (deletes) the page that asks, so that page must not be on the stack
    // when it happens; dropped when `page` dies first.
    QMetaObject::invokeMethod(page, [go = _deps.go, location] { go(location); }, Qt::QueuedConnection);
}

// Both ids must be present. Two missing ids do not count as a match, so with no stored id no entry
// is current.
bool AccountSwitcherScreen::isCurrent(const QJsonObject &entry) const
{
    const auto id = AccountEntry::idOf(entry);
    return id && _currentAccountId && *id == *_currentAccountId;
}

void AccountSwitcherScreen::render()
{
    const AsyncValue<QList<QJsonObject>> &accounts = _deps.accounts.current().value();
    // The spinner is for a load with no earlier value; a reload that still holds one goes on to
    // the checks below.
    if (accounts.isLoading() && !accounts.hasValue()) {
        setContent(progressIndicator(this));
        return;
    }
    // Tested before the data is used, so an error also hides a list kept from an earlier load.
    if (accounts.hasError()) {
        QWidget *box = centredMessage(ShellGlyphs::pixmap(ShellGlyph::errorOutline, 64, QColor::fromRgba(0xFFE53935), 2.0),
                                      {QStringLiteral("Failed to load accounts")}, this);
        auto *retry = new QPushButton(QStringLiteral("Retry"), box);
        retry->setObjectName(QStringLiteral("textButton"));
        // Nothing is redrawn here: the reload changes the cell, and the watcher set up in the
        // constructor calls render().
        connect(retry, &QPushButton::clicked, this, [this] { _deps.accounts.reload(); });
        // The index depends on how many items centredMessage() lays out, and the cast on its
        // layout being a QVBoxLayout; a change to either must be matched here and in
        // fewAccounts().
        static_cast<QVBoxLayout *>(box->layout())->insertWidget(4, retry, 0, Qt::AlignHCenter);
        setContent(box);
        return;
    }
    // With 0 or 1 accounts there is nothing to switch to, so cards start at 2. The flag passed on
    // picks the wording for none or one.
    if (accounts.data->size() < 2) {
        setContent(fewAccounts(accounts.data->isEmpty()));
        return;
    }
    auto *column = new QWidget;
    auto *cards = new QVBoxLayout(column);
    cards->setContentsMargins(16, 16, 16, 16);
    cards->setSpacing(8);
    for (const QJsonObject &entry : *accounts.data)
        cards->addWidget(accountCard(entry, column));
    // The stretch takes up the spare height, so a short list stays at the top.
    cards->addStretch(1);
    setContent(scrolling(column, this));
}

QWidget *AccountSwitcherScreen::fewAccounts(bool none)
{
    const QColor muted = DesktopTheme::current().colors.secondaryText;
    QWidget *box = none ? centredMessage(ShellGlyphs::pixmap(ShellGlyph::personInCircle, 64, muted, 2.0),
                                         {QStringLiteral("No accounts available"), QStringLiteral("Add an account to switch between them")}, this)
                        : centredMessage(ShellGlyphs::pixmap(ShellGlyph::person, 64, muted, 2.0),
                                         {QStringLiteral("Only one account available"), QStringLiteral("Add another account to switch between them")}, this);
    auto *add = new QPushButton(QStringLiteral("+  Add Account"), box);
    add->setObjectName(QStringLiteral("primaryButton"));
    // The visible text begins with a plus sign and spaces; assistive tools get the plain words.
    add->setAccessibleName(QStringLiteral("Add Account"));
    add->setCursor(Qt::PointingHandCursor);
    add->setMinimumWidth(200);
    connect(add, &QPushButton::clicked, this, &AccountSwitcherScreen::openAddAccount);
    auto *layout = static_cast<QVBoxLayout *>(box->layout());
    // Both inserts go in front of the last layout item, which stays at the bottom. With 5 items
    // the gap lands at index 4 and makes 6, then the button lands at index 5 and the old last item
    // ends up at 6.
    layout->insertSpacing(layout->count() - 1, 16);
    layout->insertWidget(layout->count() - 1, add, 0, Qt::AlignHCenter);
    return box;
}

// The click handlers capture their own copy of the entry, because the list this reference points
// into can be replaced by a reload while the card exists.
QWidget *AccountSwitcherScreen::accountCard(const QJsonObject &entry, QWidget *parent)
{
    auto *frame = new ClickableFrame(parent);
    frame->setObjectName(QStringLiteral("accountCard"));
    const QString name = AccountEntry::displayName(entry);
    frame->setAccessibleName(name);
    const bool current = isCurrent(entry);
    // The same condition as the guard in switchTo(), so the hand cursor appears just where a click
    // has an effect.
    if (!current && AccountEntry::hasValidId(entry))
        frame->setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(16, 12, 8, 12);
    row->setSpacing(16);
    row->addWidget(new ColoredAvatar(name, 20, QUrl(AccountEntry::avatarUrl(entry)), frame));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    QLabel *title = label(name, "body", frame);
    title->setStyleSheet(QStringLiteral("font-weight: 500;"));
    titleRow->addWidget(title);
    if (current)
        titleRow->addWidget(label(QStringLiteral("Active"), "pill", frame));
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    if (const auto accountLabel = AccountEntry::label(entry))
        texts->addWidget(label(*accountLabel, "small", frame));
    row->addLayout(texts, 1);
    auto *more = new QToolButton(frame);
    more->setObjectName(QStringLiteral("accountMenu"));
    more->setToolTip(QStringLiteral("More"));
    more->setIcon(ShellGlyphs::pixmap(ShellGlyph::moreVertical, 20, DesktopTheme::current().colors.icon, 2.0));
    more->setIconSize(QSize(20, 20));
    more->setAutoRaise(true);
    // The button is the sender and therefore exists when this slot runs, so its raw pointer can
    // serve as the anchor.
    connect(more, &QToolButton::clicked, this, [this, more, entry] { openMenu(more, entry); });
    row->addWidget(more);
    // Connected for every card, the current one included; switchTo() does the filtering.
    connect(frame, &ClickableFrame::clicked, this, [this, entry] { launchGuarded(switchTo(entry), QStringLiteral("Account switch")); });
    return frame;
}

// Shows one inert line for the current account or for an entry without a valid id, and the two
// real actions otherwise. The current account is tested first and so gets its own label in any
// case.
void AccountSwitcherScreen::openMenu(QWidget *anchor, const QJsonObject &entry)
{
    const QColor muted = DesktopTheme::current().colors.secondaryText;
    QList<DesktopGlassMenuItem> items;
    if (isCurrent(entry)) {
        items << menuItem(ShellGlyph::personInCircle, QStringLiteral("Current account"), {}, false, muted);
    } else if (!AccountEntry::hasValidId(entry)) {
        items << menuItem(ShellGlyph::errorOutline, QStringLiteral("Invalid account"), {}, false, muted);
    } else {
        // A menu action may be chosen after this page was deleted; the QPointer is then null and
        // the action does nothing.
        QPointer<AccountSwitcherScreen> self(this);
        items << menuItem(ShellGlyph::swap, QStringLiteral("Switch to this account"), [self, entry] {
            if (self)
                launchGuarded(self->switchTo(entry), QStringLiteral("Account switch"));
        });
        items << menuItem(ShellGlyph::trash, QStringLiteral("Remove account"), [self, entry] {
            if (self)
                launchGuarded(self->remove(entry), QStringLiteral("Account removal"));
        }, true);
    }
    DesktopGlassPopup::open(anchor, this, items);
}

// The handler for signedIn is bound to the modal, not to this page, so a finished sign-in is still
// handled if the page has gone. That is why it holds the page through a QPointer and its own copy
// of go.
void AccountSwitcherScreen::openAddAccount()
{
    auto *dialog = new AddAccountDialog(_deps.addAccount);
    CentredModal *modal = openDesktopCenterModal(this, QStringLiteral("Add Account"), dialog, 440, 0.88);
    QPointer<AccountSwitcherScreen> self(this);
    const auto go = _deps.go;
    connect(dialog, &AddAccountDialog::signedIn, modal, [self, modal, go] {
        // Fetched before the dismissal, because the snackbar and the queued call need a widget
        // that stays when the modal goes.
        QWidget *window = modal->parentWidget();
        modal->dismiss();
        if (self) {
            // This page may sit in a modal of its own, which has to close as well; without one
            // there is nothing to dismiss.
            if (CentredModal *host = CentredModal::enclosing(self))
                host->dismiss();
        }
        SnackbarHelper::showSuccess(window, QStringLiteral("Account added"));
        // Queued here rather than through goAfterEvent(), which needs a living page. The signal
        // handler returns before the navigation starts, and the call is dropped if the window dies
        // first.
        QMetaObject::invokeMethod(window, [go] { go(QStringLiteral("/chats")); }, Qt::QueuedConnection);
    });
}

// The entry is taken by value because the coroutine goes on after the caller's reference may have
// ended. The guard is needed even though the menu filters, since card clicks arrive unfiltered.
QCoro::Task<> AccountSwitcherScreen::switchTo(QJsonObject entry)
{
    if (isCurrent(entry) || !AccountEntry::hasValidId(entry))
        co_return;
    QPointer<AccountSwitcherScreen> self(this);
    try {
        co_await _deps.switchTo(*AccountEntry::idOf(entry));
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        logFailure("Error switching account: ", failure);
        // The failure is logged in any case but shown only while the page exists.
        if (stillAlive(self))
            SnackbarHelper::showError(this, QStringLiteral("Failed to switch account: ") + describeException(failure));
        co_return;
    }
    if (!stillAlive(self))
        co_return;
    // The window carries the snackbar and the queued move, since both must outlast the modal
    // dismissed below.
    QWidget *window = this->window();
    SnackbarHelper::showSuccess(window, QStringLiteral("Account switched successfully"));
    // The whole program now shows the other account; the dialog has done its job.
    if (CentredModal *modal = CentredModal::enclosing(this))
        modal->dismiss();
    goAfterEvent(window, QStringLiteral("/chats"));
}

// Asks first, then removes. The current account is refused here too, so the rule does not depend
// on the menu leaving the action out.
QCoro::Task<> AccountSwitcherScreen::remove(QJsonObject entry)
{
    if (isCurrent(entry) || !AccountEntry::hasValidId(entry))
        co_return;
    QPointer<AccountSwitcherScreen> self(this);
    const bool confirmed = co_await confirmInModal(this, QStringLiteral("Remove Account"),
                                                   QStringLiteral("Are you sure you want to remove this account? You will need to log in again to use it."),
                                                   QStringLiteral("Remove"), true);
    // The question is itself a wait during which the page can close, so the page is tested before
    // _deps is read.
    if (!stillAlive(self) || !confirmed)
        co_return;
    const qint64 id = *AccountEntry::idOf(entry);
    const auto removeAccount = _deps.removeAccount; // the screen may close meanwhile
    try {
        // Closing the page during this wait suppresses the messages below, not the removal itself.
        co_await removeAccount(id);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        logFailure("Error removing account: ", failure);
        if (stillAlive(self))
            SnackbarHelper::showError(this, QStringLiteral("Failed to remove account: ") + describeException(failure));
        co_return;
    }
    if (stillAlive(self))
        SnackbarHelper::showSuccess(this, QStringLiteral("Account removed successfully"));
}


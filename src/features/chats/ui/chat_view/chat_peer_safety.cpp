/*
 * Runs the safety and management actions of a chat view as coroutines of one shape: read the peer
 * or the conversation from the view, ask where a question is due, await the service, then show a
 * toast or emit a signal. An exception from a service call, or from a service function that is not
 * set, is caught within the action and shown as an error toast while the view is visible. This
 * object and the view can both go while an action is suspended, so the guarded pointers are tested
 * after a wait before either is touched again.
 */
#include "features/chats/ui/chat_view/chat_peer_safety.h"

#include "core/async/exceptions.h"
#include "data/chats/chat_repository.h"
#include "features/chats/ui/chat_view/chat_view.h"
#include "features/chats/ui/chat_view/chat_view_deps.h"
#include "features/chats/ui/chat_view/peer_safety_sheet.h"
#include "widgets/centred_modal.h"
#include "widgets/desktop_alert_card.h"
#include "widgets/desktop_confirm_dialog.h"
#include "widgets/desktop_theme.h"
#include "widgets/snackbar_helper.h"

#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// Travels through the modal as an int inside a QVariant; an invalid QVariant means that nothing
// was chosen.
enum class SheetChoice { None, Block, Hide };

// A read-only, selectable and scrollable copy of the export; nothing is written to disk.
QCoro::Task<> showExport(QWidget *context, QString content)
{
    auto *card = new DesktopAlertCard(QStringLiteral("Chat Export"));
    card->setObjectName(QStringLiteral("ChatExportDialog"));
    auto *text = new QPlainTextEdit(content);
    text->setObjectName(QStringLiteral("ChatExportText"));
    text->setReadOnly(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setMinimumHeight(300);
    card->addWidget(text, 8);
    QPushButton *close = card->addButton(QStringLiteral("Close"), false);
    CentredModal *modal = CentredModal::open(context, card);
    // The modal is the context of the connection, so the handler goes with it and never runs on a
    // deleted modal.
    QObject::connect(close, &QPushButton::clicked, modal, [modal] { modal->finishWith(true); });
    co_await modalAnswer(modal);
}

} // namespace

// As a child of the view this object is destroyed with it, which is why the coroutines below take
// a QPointer to themselves before they first suspend.
ChatPeerSafety::ChatPeerSafety(const ChatViewDeps &deps, ChatView &view) : QObject(&view), _deps(deps), _view(&view) {}

ChatRepository &ChatPeerSafety::repository() const
{
    // Asked for afresh on each call. An unset function and a null result both end in the
    // exception, so callers call this inside their try block, where it becomes an error toast.
    ChatRepository *repo = _deps.repository ? _deps.repository() : nullptr;
    if (!repo)
        throw CorvessaException(QStringLiteral("no chat repository"));
    return *repo;
}

// Hands out a copy, so an action that stores it keeps the same person across its waits. Empty once
// the view is gone.
std::optional<User> ChatPeerSafety::peer() const
{
    return _view ? _view->effectiveOtherUser() : std::nullopt;
}

QCoro::Task<> ChatPeerSafety::showPeerSafetyTools()
{
    QPointer<ChatPeerSafety> self(this);
    if (!_view)
        co_return;
    auto *sheet = new PeerSafetySheet(DesktopTheme::isDark());
    CentredModal *modal = CentredModal::open(_view, sheet);
    modal->setAnchoredToBottom(true);
    // Either button finishes the modal with its own number, which is what the await below resumes
    // with.
    connect(sheet, &PeerSafetySheet::blockChosen, modal, [modal] { modal->finishWith(int(SheetChoice::Block)); });
    connect(sheet, &PeerSafetySheet::hideChosen, modal, [modal] { modal->finishWith(int(SheetChoice::Hide)); });
    // The sheet is closed before anything it asked for starts.
    const QVariant choice = co_await modalAnswer(modal);
    if (!self || !_view || !choice.isValid())
        co_return;
    if (choice.toInt() == int(SheetChoice::Block))
        co_await confirmBlockPeer();
    else if (choice.toInt() == int(SheetChoice::Hide))
        Q_EMIT peerCardHideRequested();
}

QCoro::Task<> ChatPeerSafety::confirmBlockPeer()
{
    QPointer<ChatPeerSafety> self(this);
    // The person is fixed before the question is asked: the id that is blocked and the name in the
    // toast belong to the same peer, even if the view's peer changes meanwhile. Without a peer, or
    // with an id of 0 or below, no question appears.
    const std::optional<User> user = peer();
    if (!user || user->id <= 0 || !_view || !_view->isVisible())
        co_return;
    const bool block = co_await showDesktopConfirmDialog(
        _view, QStringLiteral("Block this person?"),
        QStringLiteral("Blocked contacts can no longer message or call you. You can unblock them later in settings."), QStringLiteral("Block"), true);
    if (!block || !self || !_view || !_view->isVisible())
        co_return;
    try {
        // Thrown inside the try so that an unset service takes the same path as a failing one: an
        // error toast and no signal.
        if (!_deps.blockUser)
            throw CorvessaException(QStringLiteral("Blocking is not available"));
        co_await _deps.blockUser(user->id);
    } catch (...) {
        // Needs neither this object nor the view, so it can come before the check that they still
        // exist.
        const QString failure = describeException(std::current_exception());
        if (self && _view && _view->isVisible())
            SnackbarHelper::showError(_view, QStringLiteral("Could not block: ") + failure);
        co_return;
    }
    if (!self || !_view || !_view->isVisible())
        co_return;
    SnackbarHelper::showInfo(_view, QStringLiteral("Blocked ") + user->name);
    // The card goes only after the service call has returned without an exception; a refused
    // question or a failed call leaves it in place.
    Q_EMIT peerCardHideRequested();
}

// Asks no question first, and hands the service the whole user rather than just the id.
QCoro::Task<> ChatPeerSafety::addPeerToContacts()
{
    QPointer<ChatPeerSafety> self(this);
    const std::optional<User> user = peer();
    if (!user || user->id <= 0)
        co_return;
    try {
        if (!_deps.addToContacts)
            throw CorvessaException(QStringLiteral("Contacts are not available"));
        co_await _deps.addToContacts(*user);
    } catch (...) {
        const QString failure = describeException(std::current_exception());
        if (self && _view && _view->isVisible())
            SnackbarHelper::showError(_view, QStringLiteral("Could not add contact: ") + failure);
        co_return;
    }
    if (!self || !_view || !_view->isVisible())
        co_return;
    Q_EMIT peerAddedToContacts();
    SnackbarHelper::showInfo(_view, QStringLiteral("Added to contacts"));
}

QCoro::Task<> ChatPeerSafety::clearChat()
{
    QPointer<ChatPeerSafety> self(this);
    if (!_view)
        co_return;
    // Read before the dialog opens: should the view turn to another chat while the question is up,
    // the answer still applies to the chat it was asked about.
    const qint64 conversationId = _view->inputs().chat.id;
    const bool clear = co_await showDesktopConfirmDialog(_view, QStringLiteral("Clear Chat"),
                                                         QStringLiteral("Are you sure you want to clear all messages in this conversation?"),
                                                         QStringLiteral("Clear"), false);
    if (!clear || !self || !_view)
        co_return;
    try {
        if (!_deps.clearConversation)
            throw CorvessaException(QStringLiteral("no chat repository"));
        co_await _deps.clearConversation(conversationId);
    } catch (...) {
        const QString failure = describeException(std::current_exception());
        if (self && _view && _view->isVisible())
            SnackbarHelper::showError(_view, QStringLiteral("Failed to clear chat: ") + failure);
        co_return;
    }
    if (!self || !_view)
        co_return;
    // Sent even when the view is hidden, so that the outcome is still applied; only the toast
    // depends on visibility.
    Q_EMIT chatCleared();
    if (_view->isVisible())
        SnackbarHelper::showSuccess(_view, QStringLiteral("Chat cleared"));
}

QCoro::Task<> ChatPeerSafety::exportChat()
{
    QPointer<ChatPeerSafety> self(this);
    if (!_view)
        co_return;
    QString content;
    try {
        // The repository is fetched inside the try as well, so its exception is reported like a
        // failed export.
        content = co_await repository().exportConversation(_view->inputs().chat.id);
    } catch (...) {
        const QString failure = describeException(std::current_exception());
        if (self && _view && _view->isVisible())
            SnackbarHelper::showError(_view, QStringLiteral("Failed to export chat: ") + failure);
        co_return;
    }
    // A view that was hidden during the export gets no window, and the text is dropped.
    if (!self || !_view || !_view->isVisible())
        co_return;
    co_await showExport(_view, content);
}

QCoro::Task<> ChatPeerSafety::deleteChat()
{
    QPointer<ChatPeerSafety> self(this);
    if (!_view)
        co_return;
    // Fixed before the question, as in clearChat(), so that the deletion cannot move to another
    // chat.
    const qint64 conversationId = _view->inputs().chat.id;
    const bool remove = co_await showDesktopConfirmDialog(
        _view, QStringLiteral("Delete Chat"), QStringLiteral("Are you sure you want to delete this conversation? This action cannot be undone."),
        QStringLiteral("Delete"), true);
    if (!remove || !self || !_view)
        co_return;
    try {
        co_await repository().deleteConversation(conversationId);
    } catch (...) {
        const QString failure = describeException(std::current_exception());
        if (self && _view && _view->isVisible())
            SnackbarHelper::showError(_view, QStringLiteral("Failed to delete chat: ") + failure);
        co_return;
    }
    if (!self || !_view || !_view->isVisible())
        co_return;
    // The toast goes to the window first: the host may take the view away when it hears of it.
    SnackbarHelper::showSuccess(_view->window(), QStringLiteral("Chat deleted"));
    Q_EMIT chatDeleted();
}

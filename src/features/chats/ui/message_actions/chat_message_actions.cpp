/*
 * Runs the operations a chat view offers on its messages, working on the shared view state and the
 * repository and answering with signals and toasts. Bubble callbacks, the menu and the bars lead
 * into the same coroutines. Those that use this object after a wait hold a QPointer to it and test
 * that first, then look the message up by id, since the list may have changed. Pins and reactions
 * are written before the request and put back when it fails, while edits and deletions wait for
 * the answer. Selection changes pass through the notifier, which redraws the selection bar before
 * the view hears of them.
 */
#include "features/chats/ui/message_actions/chat_message_actions.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/logging/log_categories.h"
#include "core/models/tombstone.h"
#include "core/prefs/preferences.h"
#include "data/chat_session.h"
#include "data/chats/chat_repository.h"
#include "data/navigation/group_navigation.h"
#include "features/chats/message_actions/message_action_rules.h"
#include "features/chats/ui/chat_view/chat_message_sender.h"
#include "features/chats/ui/chat_view/chat_view_deps.h"
#include "features/chats/ui/chat_view/chat_view_state.h"
#include "features/chats/ui/message_actions/chat_pinned_bar.h"
#include "features/chats/ui/message_actions/chat_reply_bar.h"
#include "features/chats/ui/message_actions/forward_target_picker.h"
#include "features/chats/ui/message_actions/message_context_menu.h"
#include "features/chats/ui/message_actions/message_delete_dialog.h"
#include "features/chats/ui/message_actions/message_info_opener.h"
#include "features/chats/ui/message_actions/message_media_downloader.h"
#include "widgets/history/history_list_widget.h"
#include "widgets/message_selection_toolbar.h"
#include "widgets/snackbar_helper.h"
#include "widgets/theme_brightness.h"

#include <QEasingCurve>
#include <QJsonObject>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

ChatMessageActions::ChatMessageActions(const ChatViewDeps &deps, ChatViewState &state, const ChatViewInputs &inputs, QWidget *view,
                                       HistoryListWidget *history)
    : QObject(view), _deps(deps), _state(state), _in(inputs), _view(view), _history(history), _clock(*deps.clock),
      _replyBar(new ChatReplyBar(isDarkContext(view))), _pinnedBar(new ChatPinnedBar(isDarkContext(view))), _selectionBar(new QWidget),
      _jump(new QVariantAnimation(this))
{
    // The explicit hide matters: Qt shows the children of a window along with it unless they were
    // hidden by a call, so without this an empty bar would appear once the view places it.
    _replyBar->hide();
    connect(_replyBar, &ChatReplyBar::closeRequested, this, &ChatMessageActions::clearReply);
    _pinnedBar->hide();
    connect(_pinnedBar, &ChatPinnedBar::jumpRequested, this, [this] {
        // Looked up at the click and not captured, because the pin or the loaded messages may have
        // changed since the bar was drawn.
        if (const Message *pinned = pinnedMessage())
            scrollToMessageId(pinned->id, true);
    });
    connect(_pinnedBar, &ChatPinnedBar::unpinRequested, this, [this] {
        if (const Message *pinned = pinnedMessage())
            launchGuarded(pinMessage(*pinned, false), QStringLiteral("message actions: unpin"));
    });
    _selectionBar->setObjectName(QStringLiteral("ChatSelectionBar"));
    auto *column = new QVBoxLayout(_selectionBar);
    column->setContentsMargins(16, 12, 16, 12);
    _selectionBar->hide();
    // The bar is brought up to date first, so whoever handles selectionChanged already finds the
    // right toolbar and count.
    connect(&_selection, &BatchSelectionNotifier::changed, this, [this] {
        renderSelectionBar();
        Q_EMIT selectionChanged();
    });
    _jump->setDuration(kJumpMs);
    _jump->setEasingCurve(QEasingCurve::OutCubic);
    // The animation runs over scroll bar values, not pixels of a widget: scrollToMessageId sets
    // the start and the end, and each step moves the bar.
    connect(_jump, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (_history)
            _history->verticalScrollBar()->setValue(value.toInt());
    });
    // Rows laid out on the way may change heights above the target: the last step lands on the
    // row itself.
    connect(_jump, &QVariantAnimation::finished, this, [this] {
        // The offset is the same third of the viewport that scrollToMessageId aims for: a 600 px
        // viewport gives -200. A jump cut short by stop() does not come here, as Qt emits finished
        // only when an animation runs to its end.
        if (_history && !_jumpKey.isEmpty())
            _history->scrollToKey(_jumpKey, -_history->viewport()->height() / 3);
    });
}

ChatMessageActions::~ChatMessageActions() = default;

bool ChatMessageActions::isShown() const
{
    // False too when the view exists but an ancestor is hidden, which is how isVisible works. The
    // toasts, the jump and the early display of a reaction depend on it.
    return _view && _view->isVisible();
}

const Message *ChatMessageActions::findShown(const ShownMessageKey &key) const
{
    // The result points into the state's list and holds only until that list changes, so a caller
    // that goes on to change messages needs a copy.
    return key.findIn(_state.messages);
}

ChatRepository *ChatMessageActions::repository() const
{
    // Asked for at each use and not kept, so an operation works with the repository of that
    // moment. Null when no getter is set or the getter has none; callers must test it.
    return _deps.repository ? _deps.repository() : nullptr;
}

void ChatMessageActions::showSuccess(const QString &text)
{
    if (isShown())
        SnackbarHelper::showSuccess(_view, text);
}

void ChatMessageActions::showError(const QString &prefix, const QString &failure)
{
    if (!isShown())
        return;
    SnackbarHelper::showError(_view, failureToastText(prefix, failure));
}

// ---------------------------------------------------------------------------------------------
// Bubbles and their menu

MessageBubbleCallbacks ChatMessageActions::callbacksFor(const Message &message)
{
    // The callbacks come in two kinds. Those made by onShownMessage are tied to this message and
    // look it up when they run. Those that take a Message work on the one they are handed, so they
    // test self on their own.
    QPointer<ChatMessageActions> self(this);
    const bool call = Message::isCallMessage(message);
    MessageBubbleCallbacks cb;
    cb.onReply = onShownMessage(message, [this](const Message &m) { setReply(m); });
    cb.onDelete = onShownMessage(message, [this](const Message &m) { launchGuarded(deleteMessage(m), QStringLiteral("message actions: delete")); });
    cb.onEnterSelection = onShownMessage(message, [this](const Message &m) { enterMessageSelection(m); });
    cb.onToggleSelection = onShownMessage(message, [this](const Message &m) { toggleMessageSelection(m); });
    // For a call message the forward and edit callbacks stay empty.
    if (!call) {
        cb.onForward = onShownMessage(message, [this](const Message &m) { launchGuarded(forwardMessage(m), QStringLiteral("message actions: forward")); });
        cb.onEdit = onShownMessage(message, [this](const Message &m, const QString &text) {
            launchGuarded(editMessage(m, text), QStringLiteral("message actions: edit"));
        });
        // A private reply needs a group to come from, so in a one-to-one chat this callback stays
        // empty.
        if (_in.chat.isGroup())
            cb.onReplyPrivately = onShownMessage(message, [this](const Message &m) { launchGuarded(replyPrivately(m), QStringLiteral("message actions: reply privately")); });
    }
    cb.onReact = onShownMessage(message, [this](const Message &m, const QString &emoji) {
        launchGuarded(reactToMessage(m, emoji), QStringLiteral("message actions: react"));
    });
    cb.onPin = onShownMessage(message, [this](const Message &m, bool pin) { launchGuarded(pinMessage(m, pin), QStringLiteral("message actions: pin")); });
    cb.onJumpToMessage = [self](qint64 id) {
        if (self)
            self->scrollToMessageId(id, false);
    };
    cb.onReplyToMessage = [self](const Message &m) {
        if (self)
            self->setReply(m);
    };
    if (!call) {
        cb.onForwardMessage = [self](const Message &m) {
            if (self)
                launchGuarded(self->forwardMessage(m), QStringLiteral("message actions: forward"));
        };
    }
    cb.onDeleteMessage = [self](const Message &m) {
        if (self)
            launchGuarded(self->deleteMessage(m), QStringLiteral("message actions: delete"));
    };
    cb.onReactToMessage = [self](const Message &m, const QString &emoji) {
        if (self)
            launchGuarded(self->reactToMessage(m, emoji), QStringLiteral("message actions: react"));
    };
    cb.onPinMessage = [self](const Message &m, bool pin) {
        if (self)
            launchGuarded(self->pinMessage(m, pin), QStringLiteral("message actions: pin"));
    };
    cb.onOpenMenu = [self](const Message &m, QPoint globalPos, bool isMine) {
        if (self)
            self->openMenu(m, globalPos, isMine);
    };
    return cb;
}

void ChatMessageActions::openMenu(const Message &message, QPoint globalPos, bool isMine)
{
    // No menu opens for system messages or while messages are being selected.
    if (!_history || message.isSystem || isSelectionMode())
        return;
    MessageMenuActions actions;
    actions.callbacks = callbacksFor(message);
    actions.downloader = _deps.downloader;
    actions.messageInfo = _deps.messageInfo;
    MessageContextMenu::showMessageMenuAtPosition(_history, globalPos, message, isMine, std::move(actions));
}

// ---------------------------------------------------------------------------------------------
// Reply

void ChatMessageActions::setReply(const Message &message)
{
    // The id and the message are set and cleared as a pair. The bar is drawn from the message
    // alone, so setting only the id would leave the bar hidden.
    _state.replyToId = message.id;
    _state.replyingTo = message;
    renderReplyBar();
    Q_EMIT replyChanged();
}

void ChatMessageActions::clearReply()
{
    _state.replyToId.reset();
    _state.replyingTo.reset();
    renderReplyBar();
    Q_EMIT replyChanged();
}

void ChatMessageActions::renderReplyBar()
{
    if (!_state.replyingTo) {
        _replyBar->hide();
        return;
    }
    const Message &target = *_state.replyingTo;
    // Without a known current user nothing counts as mine. A sender missing from the names then
    // shows under the chat's title.
    const bool mine = _state.currentUserId && target.senderId == *_state.currentUserId;
    const QString name = mine ? QStringLiteral("You") : _state.senderNames.value(target.senderId, _in.title);
    _replyBar->setTarget(name, ChatReplyBar::previewOf(target.body, !target.attachments.isEmpty()));
    _replyBar->show();
}

// ---------------------------------------------------------------------------------------------
// Edit, pin, react

QCoro::Task<> ChatMessageActions::editMessage(Message message, QString text)
{
    QPointer<ChatMessageActions> self(this);
    ChatRepository *repo = repository();
    // Nothing has been changed yet, so a missing repository just ends the edit, without a toast.
    // Pin and react throw in this case instead, to reach their common failure path.
    if (!repo)
        co_return;
    try {
        const Message updated = co_await repo->edit({_in.chat, message.id}, text);
        if (!self)
            co_return;
        // The row is replaced by the message the service returned, not by the typed text. If it
        // has left the list meanwhile, nothing is repainted, but the edit still counts as done and
        // the toast is shown.
        if (const qsizetype i = MessageActionRules::indexOfId(_state.messages, message.id); i >= 0) {
            _state.messages[i] = updated;
            Q_EMIT messagesChanged();
        }
        showSuccess(QStringLiteral("Message updated"));
    } catch (...) {
        const QString failure = describeException(std::current_exception());
        if (self)
            showError(QStringLiteral("Failed to edit message: "), failure);
    }
}

QCoro::Task<> ChatMessageActions::replyPrivately(Message message)
{
    QPointer<ChatMessageActions> self(this);
    ChatRepository *repo = repository();
    if (!repo || !_deps.pendingGroupReply)
        co_return;
    // Copied before the request, because this object may be gone when the answer comes. They also
    // fill in for whatever the answer leaves out.
    const qint64 groupId = _in.chat.id;
    const QString groupName = _in.title;
    try {
        const QJsonObject answer = co_await repo->replyPrivatelyToGroupMessage(groupId, message.id);
        // An id the answer gives must be a whole number; anything else opens nothing.
        const auto idOf = [&answer](const char *key) -> std::optional<qint64> {
            const QJsonValue value = answer.value(QLatin1String(key));
            if (value.isUndefined() || value.isNull())
                return std::nullopt;
            const double number = value.toDouble();
            if (!value.isDouble() || number != std::floor(number) || number < 1)
                throw CorvessaException(QStringLiteral("%1 is not an id").arg(QLatin1String(key)));
            return qint64(number);
        };
        // This is the one id that must be present, as it names the conversation to open. The group
        // and message ids fall back to the ones asked about when absent, but a malformed one still
        // fails the whole reply.
        const std::optional<qint64> conversationId = idOf("conversation_id");
        if (!conversationId)
            throw CorvessaException(QStringLiteral("No conversation_id in response"));
        DesktopPendingGroupPrivateOpen open;
        open.conversationId = *conversationId;
        open.groupId = idOf("group_id").value_or(groupId);
        open.groupMessageId = idOf("group_message_id").value_or(message.id);
        const QJsonValue name = answer.value(QStringLiteral("group_name"));
        open.groupName = name.isString() ? name.toString() : groupName;
        const QJsonValue body = answer.value(QStringLiteral("group_message_body"));
        open.groupMessageBody = body.isString() ? std::optional<QString>(body.toString()) : std::nullopt;
        if (!self)
            co_return;
        // Set before the section is shown, so the request to open is already there when the chats
        // appear. It is stored even if the view has been hidden meanwhile; only the switch of
        // section needs the view on screen.
        _deps.pendingGroupReply->set(open);
        if (isShown() && _deps.showChatsSection)
            _deps.showChatsSection();
    } catch (...) {
        const QString failure = describeException(std::current_exception());
        if (self)
            showError(QStringLiteral("Failed to reply privately: "), failure);
    }
}

// Group 7 gives pinned_msg_group_7 and conversation 7 gives pinned_msg_conv_7, so the two never
// share a pin. The keys name stored preferences: changing their form would lose the pins already
// remembered.
QString ChatMessageActions::pinnedKey() const
{
    // Conversations and groups number their ids apart.
    return (_in.chat.isGroup() ? QStringLiteral("pinned_msg_group_") : QStringLiteral("pinned_msg_conv_")) + QString::number(_in.chat.id);
}

const Message *ChatMessageActions::pinnedMessage() const
{
    // Null when nothing is pinned, when the pinned message is not in the loaded list, or when it
    // has been deleted. The preference itself is left alone in each case. The pointer goes into
    // the state's list, so use it before that list changes.
    const std::optional<qint64> id = _deps.prefs->getInt(pinnedKey());
    const qsizetype at = id ? MessageActionRules::indexOfId(_state.messages, *id) : -1;
    if (at < 0 || _state.messages[at].isDeleted)
        return nullptr;
    return &_state.messages[at];
}

void ChatMessageActions::renderPinnedBar()
{
    const Message *pinned = pinnedMessage();
    // simplified() turns line breaks and runs of spaces into single spaces, so a long message
    // still gives a one-line preview.
    if (pinned)
        _pinnedBar->setPreview(ChatReplyBar::previewOf(pinned->body.simplified(), !pinned->attachments.isEmpty()));
    _pinnedBar->setVisible(pinned != nullptr);
}

QCoro::Task<> ChatMessageActions::pinMessage(Message message, bool pin)
{
    QPointer<ChatMessageActions> self(this);
    Preferences &prefs = *_deps.prefs;
    ChatRepository *repo = repository();
    const ChatRef chat = _in.chat;
    const QString key = pinnedKey();
    // Read before the write below, as it is what a failure restores. With 5 pinned, pinning 9
    // stores 9 at once; if the service refuses, 5 is written back. With nothing pinned before, the
    // key is removed again.
    const std::optional<qint64> before = prefs.getInt(key);
    if (pin)
        prefs.setInt(key, message.id);
    else
        prefs.remove(key);
    renderPinnedBar();
    try {
        // Thrown inside the try so that a missing repository takes the same way back as a refused
        // request: the preference is already changed by now.
        if (!repo)
            throw CorvessaException(QStringLiteral("no chat repository"));
        // A chat has one remembered pin, so unpinning names only the chat, and a new pin simply
        // takes the place of the old one.
        if (pin)
            co_await repo->pinMessage({chat, message.id});
        else
            co_await repo->unpinMessage(chat);
    } catch (...) {
        // The service did not take it: the pin remembered here goes back to what it was, so the
        // chat never shows a pin the other side does not have.
        const QString failure = describeException(std::current_exception());
        // Done before self is tested: the preference outlasts the view, so it must be put back
        // even when there is no bar left to redraw. That is why the key and the preferences are
        // held in locals.
        if (before)
            prefs.setInt(key, *before);
        else
            prefs.remove(key);
        if (self) {
            renderPinnedBar();
            showError(QStringLiteral("Failed to pin message: "), failure);
        }
        co_return;
    }
    if (self)
        showSuccess(pin ? QStringLiteral("Message pinned") : QStringLiteral("Message unpinned"));
}

QCoro::Task<> ChatMessageActions::reactToMessage(Message message, QString emoji)
{
    QPointer<ChatMessageActions> self(this);
    // The chat's owner keeps the reaction too (its window and the cache), so the message shows it
    // when the chat opens again; the bubble shows it at once.
    const ChatRef chat = _in.chat;
    // Captures the session getter and the chat by value and not this object, so a refused reaction
    // can be taken back in the session after the view has gone.
    const auto tellSession = [sessionOf = _deps.session, chat](qint64 messageId, const QList<Reaction> &reactions) {
        if (ChatSession *session = sessionOf ? sessionOf() : nullptr)
            session->applyReaction(chat, messageId, reactions);
    };
    std::optional<Message> remembered;
    // The early change is made only for a loaded message in a view on screen. Otherwise remembered
    // stays empty, the request is still sent, and a failure has nothing to undo.
    if (const qsizetype i = MessageActionRules::indexOfId(_state.messages, message.id); i >= 0 && isShown()) {
        remembered = _state.messages[i];
        MessageChanges changes;
        // The new list is worked out from the message as the state holds it, not from the one
        // passed in, which may be older. User id 0 is passed when the current user is unknown.
        changes.reactions = MessageActionRules::toggledReactions(remembered->reactions, _state.currentUserId.value_or(0), emoji);
        _state.messages[i] = remembered->copyWith(changes);
        tellSession(message.id, *changes.reactions);
        Q_EMIT messagesChanged();
    }
    ChatRepository *repo = repository();
    try {
        if (!repo)
            throw CorvessaException(QStringLiteral("no chat repository"));
        co_await repo->react({chat, message.id}, emoji);
    } catch (...) {
        const QString failure = describeException(std::current_exception());
        // The session is told before self is tested, since it keeps the reaction independently of
        // this view. It gets the reactions from before the tap.
        if (remembered)
            tellSession(remembered->id, remembered->reactions);
        if (!self)
            co_return;
        // Written back by id: a page or message that arrived meanwhile moved the index.
        if (remembered && isShown()) {
            if (const qsizetype now = MessageActionRules::indexOfId(_state.messages, remembered->id); now >= 0) {
                _state.messages[now] = *remembered;
                Q_EMIT messagesChanged();
            }
        }
        if (isShown())
            SnackbarHelper::showError(_view, QStringLiteral("Failed to react: ") + failure);
    }
}

// ---------------------------------------------------------------------------------------------
// Delete and forward

QCoro::Task<> ChatMessageActions::deleteMessage(Message message)
{
    // Named: g++ 12 cannot take a braced list inside a co_await.
    const QList<Message> one{message};
    co_await deleteMessages(one);
}

// One dialog for a message or a whole selection, each message deleted in turn, one toast at the
// end: the failure of the first message the service did not delete, or how many went.
QCoro::Task<> ChatMessageActions::deleteMessages(QList<Message> messages)
{
    QPointer<ChatMessageActions> self(this);
    if (!_view || messages.isEmpty())
        co_return;
    // Read once, so every message is judged against the same moment.
    const QDateTime now = _clock.now();
    // "For everyone" is offered only when it holds for every message: one answer serves them all.
    const bool offerEveryone = std::all_of(messages.cbegin(), messages.cend(), [this, &now](const Message &m) {
        // A single message that fails the test withdraws the offer for all: of three selected, one
        // still unsent is enough.
        return !MessageActionRules::isUnsentEntry(m) && MessageActionRules::offersDeleteForEveryone(m, _state.currentUserId, now);
    });
    const std::optional<MessageDeleteDialog::Choice> choice = co_await MessageDeleteDialog::ask(_view, offerEveryone, int(messages.size()));
    // No choice means the dialog ended without an answer, and nothing is deleted.
    if (!self || !choice)
        co_return;
    const bool forEveryone = *choice == MessageDeleteDialog::Choice::Everyone;
    std::optional<QString> failure;
    // This goes over the coroutine's own list, so rows can be changed or removed in the state's
    // list without upsetting the loop.
    for (const Message &message : std::as_const(messages)) {
        if (MessageActionRules::isUnsentEntry(message)) {
            forgetUnsent(message);
            continue;
        }
        // The result is carried out of the try block so that one test of self below serves success
        // and failure alike, before the next round uses members again.
        bool deleted = false;
        try {
            ChatRepository *repo = repository();
            if (!repo)
                throw CorvessaException(QStringLiteral("no chat repository"));
            co_await repo->deleteMessage(_in.chat, message.id, forEveryone);
            deleted = true;
        } catch (...) {
            // Only the first failure is kept for the toast. The loop carries on, so one refused
            // message does not hold back the rest.
            if (!failure)
                failure = describeException(std::current_exception());
        }
        if (!self)
            co_return;
        // A message the service did not delete keeps its row unchanged.
        if (!deleted)
            continue;
        // Found again by id: the list may have changed while the request ran.
        if (forEveryone) {
            // Deleted for everyone, the message becomes a tombstone in the same place, so the row
            // stays. Deleted only here, it leaves the list altogether.
            if (const qsizetype i = MessageActionRules::indexOfId(_state.messages, message.id); i >= 0)
                _state.messages[i] = Tombstone::of(_state.messages[i]);
        } else {
            _state.messages.removeIf([id = message.id](const Message &m) { return m.id == id; });
        }
    }
    // Emitted once for the whole batch, and before the failure is looked at, because some messages
    // may have gone even when another was refused.
    Q_EMIT messagesChanged();
    if (failure) {
        showError(QStringLiteral("Failed to delete message: "), *failure);
        co_return;
    }
    // Reached only when nothing failed, so the size of the batch is the number that went, unsent
    // ones included.
    if (messages.size() == 1)
        showSuccess(forEveryone ? QStringLiteral("Message deleted for everyone") : QStringLiteral("Message deleted"));
    else
        showSuccess((forEveryone ? QStringLiteral("%1 messages deleted for everyone") : QStringLiteral("%1 messages deleted")).arg(messages.size()));
}

// A message the service never had: no request (there is no id to name); the sender forgets it,
// so nothing sends it later.
void ChatMessageActions::forgetUnsent(const Message &message)
{
    const QString clientId = message.clientId.value_or(QString());
    // The sender knows a message by its client id, so without one there is nothing to discard and
    // only the row is removed.
    if (ChatSession *session = clientId.isEmpty() || !_deps.session ? nullptr : _deps.session())
        session->sender().discard(clientId);
    _state.messages.removeIf([&](const Message &m) {
        // Testing for an unsent entry keeps a message that has been sent in the meantime, even
        // under the same client id. Without a client id, the whole message has to be equal.
        return MessageActionRules::isUnsentEntry(m) && (clientId.isEmpty() ? m == message : m.clientId == clientId);
    });
}

QCoro::Task<> ChatMessageActions::forwardMessage(Message message)
{
    // The bubbles of calls get no forward callback, but this can also be called directly, so the
    // rule is kept here too.
    if (Message::isCallMessage(message))
        co_return;
    // Named: g++ 12 cannot take a braced list inside a co_await.
    const QList<Message> one{message};
    co_await forward(one);
}

QCoro::Task<> ChatMessageActions::forward(QList<Message> messages)
{
    // Only what the service has can be forwarded: it copies the message by its id.
    messages.removeIf([](const Message &m) { return m.id <= 0; });
    // The filter above may have emptied the list; the picker is then not opened at all.
    if (!_deps.forwardPicker || !_view || messages.isEmpty())
        co_return;
    co_await _deps.forwardPicker->pickAndForward(_view, std::move(messages));
}

// ---------------------------------------------------------------------------------------------
// Selection

void ChatMessageActions::enterMessageSelection(const Message &message)
{
    // Already in selection mode, this does the same as a plain toggle.
    if (!_selection.isSelectionMode())
        _selection.enterSelectionMode();
    toggleMessageSelection(message);
}

void ChatMessageActions::toggleMessageSelection(const Message &message)
{
    // The rules work out the complete set that should be selected after the tap, and
    // applyMessageSelection brings the manager to it.
    applyMessageSelection(MessageActionRules::toggledSelection(_state.messages, message, _selection.selectedItems()));
}

void ChatMessageActions::applyMessageSelection(const QList<qint64> &wanted)
{
    // An empty set ends selection mode, so deselecting the last message closes the selection bar
    // as well.
    if (wanted.isEmpty()) {
        _selection.exitSelectionMode();
        return;
    }
    // Only the differences are toggled, as toggling an id that is in both sets would drop it. From
    // 1, 2, 3 to 2, 4, this pass takes off 1 and 3, and the last pass adds 4.
    for (const qint64 id : _selection.selectedItems())
        if (!wanted.contains(id))
            _selection.toggleSelection(id);
    // Tested after the removals, so the mode is on for the additions whatever state the removals
    // left.
    if (!_selection.isSelectionMode())
        _selection.enterSelectionMode();
    for (const qint64 id : wanted)
        if (!_selection.isSelected(id))
            _selection.toggleSelection(id);
}

QList<Message> ChatMessageActions::selectedMessages() const
{
    return MessageActionRules::selectedMessages(_state.messages, _selection.selectedItems());
}

bool ChatMessageActions::selectionIsCallOnly() const
{
    return MessageActionRules::selectionIsCallOnly(_state.messages, _selection.selectedItems());
}

QSet<qint64> ChatMessageActions::selectedIdSet() const
{
    // Held in a local so that both iterators come from the same list; two separate calls could
    // give iterators into different copies.
    const QList<qint64> ids = _selection.selectedItems();
    return {ids.begin(), ids.end()};
}

void ChatMessageActions::forwardSelectedMessages()
{
    QList<Message> chosen = selectedMessages();
    // A mixed selection forwards what it can: two texts and a call forward the two texts. With
    // calls alone, nothing happens and the selection stays as it is.
    chosen.removeIf([](const Message &m) { return Message::isCallMessage(m); });
    if (chosen.isEmpty())
        return;
    // The messages have been copied by now, so ending the mode does not affect what is forwarded.
    // It ends before the picker opens, and cancelling there does not bring the selection back.
    _selection.exitSelectionMode();
    launchGuarded(forward(chosen), QStringLiteral("message actions: forward selection"));
}

void ChatMessageActions::deleteSelectedMessages()
{
    const QList<Message> chosen = selectedMessages();
    if (chosen.isEmpty())
        return;
    // As with forwarding, the copies are taken first and the mode ends before the dialog asks, so
    // cancelling keeps the messages but not the selection.
    _selection.exitSelectionMode();
    launchGuarded(deleteMessages(chosen), QStringLiteral("message actions: delete selection"));
}

void ChatMessageActions::renderSelectionBar()
{
    const bool on = _selection.isSelectionMode();
    const bool offerForward = !selectionIsCallOnly();
    // The toolbar takes its callbacks when it is built, so a change in whether forwarding is
    // offered needs a new one. When only the count changes, the existing toolbar is kept and
    // updated below.
    if (on && (!_toolbar || offerForward != _toolbarOffersForward)) {
        delete _toolbar;
        QPointer<ChatMessageActions> self(this);
        std::function<void()> forward;
        // For a selection of calls alone the function stays empty, and that is what the toolbar is
        // given.
        if (offerForward)
            forward = [self] {
                if (self)
                    self->forwardSelectedMessages();
            };
        _toolbar = new MessageSelectionToolbar(
            _selection.selectedCount(),
            [self] {
                if (self)
                    self->_selection.exitSelectionMode();
            },
            forward,
            [self] {
                if (self)
                    self->deleteSelectedMessages();
            });
        _toolbarOffersForward = offerForward;
        // Adding it to the layout makes the selection bar its parent, which then owns it.
        _selectionBar->layout()->addWidget(_toolbar);
    }
    // After the mode ends the toolbar is kept inside the hidden bar and is used again if the next
    // selection offers the same actions.
    if (_toolbar)
        _toolbar->setSelectedCount(_selection.selectedCount());
    _selectionBar->setVisible(on);
}

// ---------------------------------------------------------------------------------------------
// Jump

void ChatMessageActions::scrollToMessageId(qint64 id, bool highlight)
{
    if (!isShown() || !_history)
        return;
    const qsizetype at = MessageActionRules::indexOfId(_state.messages, id);
    if (at < 0)
        return;
    // A row number in the list is not an index into messages, so the row is found by its anchor
    // key. A scroll bar maximum of 0 means everything already fits and there is nowhere to jump.
    const int row = _history->indexOfKey(MessageBubble::anchorKeyFor(_state.messages[at]));
    QScrollBar *bar = _history->verticalScrollBar();
    if (row < 0 || bar->maximum() <= 0)
        return;
    try {
        // The list knows where every row lies: the row itself comes a third down from the top,
        // whatever the heights of the rows above it.
        const std::optional<QRect> box = _history->rowRect(row);
        if (!box)
            return;
        // The row's top is measured from the viewport, so adding the bar's value gives its place
        // in the whole history. At 1000 with the row at -400 in a 600 px viewport, the target is
        // 1000 - 400 - 200 = 400. Near either end the clamp wins: at 0 with the row at 50, -150
        // becomes 0.
        const int target = std::clamp(bar->value() + box->top() - _history->viewport()->height() / 3, 0, bar->maximum());
        // A running jump is stopped before the key and range change, so it cannot land on the new
        // target early.
        _jump->stop();
        // The key is kept and not the row number, as rows added during the animation would shift
        // the number.
        _jumpKey = _history->itemAt(row)->anchorKey();
        _jump->setStartValue(bar->value());
        _jump->setEndValue(target);
        _jump->start();
        if (highlight)
            applyHighlight(id);
    } catch (...) {
        // A failed jump goes only to the debug log; the user sees no toast for it.
        qCDebug(lcChats).noquote() << QStringLiteral("ChatView: scrollToMessageId skipped: ") + describeException(std::current_exception());
    }
}

void ChatMessageActions::applyHighlight(std::optional<qint64> id)
{
    _state.highlightedMessageId = id;
    if (_history) {
        const qsizetype at = id ? MessageActionRules::indexOfId(_state.messages, *id) : -1;
        // The list is given an empty key when there is no id or the message is not loaded. The
        // state still keeps the id that was asked for.
        _history->setHighlightedKey(at >= 0 ? MessageBubble::anchorKeyFor(_state.messages[at]) : QString());
    }
    if (!id) {
        _highlightClear.reset();
        return;
    }
    // A later jump replaces this timer, so its message keeps the tint for its full 2 s.
    _highlightClear = _clock.singleShot(kHighlightMs, this, [this, id] {
        // Clears only the highlight this timer was started for: if the state names another message
        // by now, that one is left alone.
        if (isShown() && _state.highlightedMessageId == id)
            applyHighlight(std::nullopt);
    });
}

/*
 * Turns the raw realtime events of one chat into typed signals. bind() builds the list of bindings
 * for the chat's kind and passes each to listen(), which registers a callback that makes the
 * payload a map and runs the binding's handler. The handlers let ChatLiveEvents read the map and
 * emit what it finds; what they throw is caught in listen(), one event at a time. feedTo() relays
 * receipts, edits and deletions to the feed under the chat bound at that moment, so it may be
 * called before or after bind().
 */
#include "data/chats/chat_live_channel.h"

#include "core/async/exceptions.h"
#include "core/json/json_reader.h"
#include "core/logging/log_categories.h"
#include "data/chats/chat_feed.h"

#include <QDebug>
#include <QMetaMethod>

// bind() does not read this list: it registers what conversationBindings() returns. Change both
// together, in the same order.
const QStringList ChatLiveChannel::kConversationEvents{
    QStringLiteral("UserTyping"),       QStringLiteral("UserRecording"), QStringLiteral("MessageSent"),
    QStringLiteral("MessageStatusUpdated"), QStringLiteral("message.delivered"), QStringLiteral("MessageDelivered"),
    QStringLiteral("message.read"),     QStringLiteral("MessageEdited"), QStringLiteral("MessageDeleted"),
    QStringLiteral("CallSignal"),
};

// Kept in step with groupBindings() by hand, as the list above is with its own function.
const QStringList ChatLiveChannel::kGroupEvents{
    QStringLiteral("GroupMessageSent"), QStringLiteral("MessageStatusUpdated"), QStringLiteral("GroupMessageEdited"),
    QStringLiteral("GroupMessageDeleted"), QStringLiteral("GroupMessageReadEvent"), QStringLiteral("TypingInGroup"),
    QStringLiteral("GroupTyping"), QStringLiteral("UserRecording"), QStringLiteral("CallSignal"),
};

ChatLiveChannel::ChatLiveChannel(StorageUrlResolver urls, QObject *parent) : QObject(parent), _urls(urls) {}

QString ChatLiveChannel::channelName(ChatRef chat)
{
    // Group 7 gives "group.7", conversation 7 gives "conversation.7", so equal ids of the two
    // kinds never share a channel.
    return (chat.isGroup() ? QStringLiteral("group.") : QStringLiteral("conversation.")) + QString::number(chat.id);
}

QString ChatLiveChannel::callChannelName(qint64 groupId)
{
    // Group 7 gives "group.7.call".
    return channelName(ChatRef::group(groupId)) + QStringLiteral(".call");
}

QList<ChatLiveChannel::Binding> ChatLiveChannel::conversationBindings()
{
    // Typing and recording write nothing when they fail.
    const QString delivered = QStringLiteral("chat_view: message.delivered error: ");
    // One handler and one failure prefix serve both delivery event names below, so either name
    // yields the same receipts.
    const auto onDelivered = [this](const PusherEventData &data) { readDeliveries(data); };
    return {
        {QStringLiteral("UserTyping"), QString(), [this](const PusherEventData &data) { readTyping(data); }},
        {QStringLiteral("UserRecording"), QString(), [this](const PusherEventData &data) { readRecording(data, false); }},
        {QStringLiteral("MessageSent"), QStringLiteral("Error handling real-time message: "),
         [this](const PusherEventData &data) { readMessage(data, QStringLiteral("Error applying real-time message: ")); }},
        {QStringLiteral("MessageStatusUpdated"), QStringLiteral("chat_view: MessageStatusUpdated error: "),
         [this](const PusherEventData &data) { readStatusUpdate(data); }},
        {QStringLiteral("message.delivered"), delivered, onDelivered},
        {QStringLiteral("MessageDelivered"), delivered, onDelivered},
        {QStringLiteral("message.read"), QStringLiteral("chat_view: message.read error: "), [this](const PusherEventData &data) { readReads(data); }},
        {QStringLiteral("MessageEdited"), QStringLiteral("chat_view: MessageEdited error: "), [this](const PusherEventData &data) { readEdit(data); }},
        {QStringLiteral("MessageDeleted"), QStringLiteral("chat_view: MessageDeleted error: "),
         [this](const PusherEventData &data) { readDeletion(data, false); }},
        {QStringLiteral("CallSignal"), QStringLiteral("Error handling call signal in conversation: "),
         [this](const PusherEventData &data) { readCallSignal(data); }},
    };
}

// Needs _chat to be set already, since the call channel's name is worked out from its id while the
// list is built. The other bindings leave their channel empty and so fall on the chat's own.
// GroupMessageReadEvent ignores its data, yet listen() still asks for a map before groupRead goes
// out.
QList<ChatLiveChannel::Binding> ChatLiveChannel::groupBindings()
{
    const auto onTyping = [this](const PusherEventData &data) { readTyping(data); };
    // Activity failures are written too: a member typing under a bad key is worth one line.
    const QString activityFailure = QStringLiteral("GroupChatView: error handling activity: ");
    return {
        {QStringLiteral("GroupMessageSent"), QStringLiteral("GroupChatView: error handling GroupMessageSent: "),
         [this](const PusherEventData &data) { readMessage(data, QStringLiteral("GroupChatView: error applying real-time message: ")); }},
        {QStringLiteral("MessageStatusUpdated"), QStringLiteral("GroupChatView: error handling MessageStatusUpdated: "),
         [this](const PusherEventData &data) { readStatusUpdate(data); }},
        {QStringLiteral("GroupMessageEdited"), QStringLiteral("GroupChatView: error handling GroupMessageEdited: "),
         [this](const PusherEventData &data) { readEdit(data); }},
        // A group's deletion event names only the message: it is gone for everyone.
        {QStringLiteral("GroupMessageDeleted"), QStringLiteral("GroupChatView: error handling GroupMessageDeleted: "),
         [this](const PusherEventData &data) { readDeletion(data, true); }},
        {QStringLiteral("GroupMessageReadEvent"), QString(), [this](const PusherEventData &) { Q_EMIT groupRead(); }},
        {QStringLiteral("TypingInGroup"), activityFailure, onTyping},
        {QStringLiteral("GroupTyping"), activityFailure, onTyping},
        {QStringLiteral("UserRecording"), activityFailure, [this](const PusherEventData &data) { readRecording(data, true); }},
        {QStringLiteral("CallSignal"), QStringLiteral("GroupChatView: CallSignal error: "),
         [this](const PusherEventData &data) { readGroupCallSignal(data); }, callChannelName(_chat.id)},
    };
}

void ChatLiveChannel::bind(PusherService *pusher, ChatRef chat)
{
    // Must come before _pusher is replaced: the old listeners are removed through the link they
    // were registered on.
    unbind();
    _pusher = pusher;
    _chat = chat;
    // The chat and channel are set before the loop, because groupBindings() reads _chat and
    // listen() reads _channel.
    _channel = channelName(chat);
    for (const Binding &binding : chat.isGroup() ? groupBindings() : conversationBindings())
        listen(binding);
}

ChatLiveChannel::~ChatLiveChannel()
{
    // Members are still whole while the destructor's body runs, so the registry and the link can
    // still be used here.
    unbind();
}

// Leaves _chat, _channel and _pusher as they were, so chat() still names the chat bound last.
// Calling it again, or before any bind, is harmless to those fields.
void ChatLiveChannel::unbind()
{
    // The QPointer turns null once the service is destroyed. There is then nothing to remove
    // listeners from, and the registry only forgets its entries.
    if (_pusher)
        _registry.removeAll(_pusher);
    else
        _registry = {};
}

void ChatLiveChannel::feedTo(ChatFeed *feed)
{
    // Cuts just the connections made here, by their handles, so that other listeners of the same
    // signals keep theirs. Doing it first also means that passing the same feed twice does not
    // deliver each event twice.
    for (const QMetaObject::Connection &connection : std::as_const(_feedConnections))
        disconnect(connection);
    _feedConnections.clear();
    if (!feed)
        return;
    // The chat is read when the event comes: a later bind names another one.
    _feedConnections << connect(this, &ChatLiveChannel::receipt, feed,
                                [this, feed](qint64 messageId, std::optional<QString> status, std::optional<QString> deliveredAt,
                                             std::optional<QString> readAt) { Q_EMIT feed->receipt(_chat, messageId, status, deliveredAt, readAt); });
    _feedConnections << connect(this, &ChatLiveChannel::edited, feed,
                                [this, feed](qint64 messageId, std::optional<QString> body, std::optional<QString> rawEditedAt) {
                                    Q_EMIT feed->edited(_chat, messageId, body, rawEditedAt);
                                });
    // The feed's forEveryone flag is fixed to true, since this signal goes out for no other kind
    // of deletion.
    _feedConnections << connect(this, &ChatLiveChannel::deletedForEveryone, feed,
                                [this, feed](qint64 messageId) { Q_EMIT feed->deleted(_chat, messageId, true); });
}

void ChatLiveChannel::listen(const Binding &binding)
{
    // Binding to a null link records the chat and its channel but registers nothing.
    if (!_pusher)
        return;
    // The handler and prefix are copied into the callback: the binding belongs to a temporary list
    // that is gone when bind() returns, while events come later.
    _registry.listen(_pusher, binding.channel.isEmpty() ? _channel : binding.channel, binding.event,
                     pusherCallback(this, [handler = binding.handler, prefix = binding.failurePrefix](const PusherEventData &data) {
                         // Holds the decoded map until the handler returns, as the handler is
                         // given a reference to it.
                         std::optional<PusherEventData> fromText;
                         if (!data.isObject()) {
                             fromText = ChatLiveEvents::mapInText(data.value());
                             if (!fromText) {
                                 // A null or undefined payload ends here without a line even when
                                 // the event has a prefix.
                                 if (!prefix.isEmpty() && !data.value().isNull() && !data.value().isUndefined())
                                     qCDebug(lcChats).noquote() << prefix + QStringLiteral("payload is not a map");
                                 return;
                             }
                         }
                         try {
                             // A throw from the handler ends this event alone: it does not reach
                             // the caller of the callback, and the binding stays registered for
                             // the next event.
                             handler(fromText ? *fromText : data);
                         } catch (...) {
                             qCDebug(lcChats).noquote() << prefix + describeException(std::current_exception());
                         }
                     }));
}

void ChatLiveChannel::readTyping(const PusherEventData &data)
{
    // Both of a group's typing events and a conversation's single one end here; the key names the
    // flag that tells started from stopped.
    const ChatLiveEvents::Activity activity = ChatLiveEvents::activity(data, u"is_typing");
    Q_EMIT typing(activity.userId, activity.active, activity.name);
}

void ChatLiveChannel::readRecording(const PusherEventData &data, bool strict)
{
    // Groups pass strict and get a reader of their own; conversations share the typing reader,
    // pointed at another key.
    const ChatLiveEvents::Activity activity = strict ? ChatLiveEvents::strictRecording(data) : ChatLiveEvents::activity(data, u"is_recording");
    Q_EMIT recording(activity.userId, activity.active, activity.name);
}

void ChatLiveChannel::readDeliveries(const PusherEventData &data)
{
    emitReceipts(ChatLiveEvents::deliveries(data));
}

void ChatLiveChannel::readReads(const PusherEventData &data)
{
    // The ids before one that is no integer still count; the failure is then written.
    const ChatLiveEvents::Reads reads = ChatLiveEvents::reads(data);
    // The receipts go out before the throw, or a bad id would cost the good ones before it. With
    // ids 4, 5 and then a non-integer, 4 and 5 are announced, then listen() catches the exception
    // and writes it.
    emitReceipts(reads.receipts);
    if (reads.failure)
        throw JsonFormatException(*reads.failure);
}

void ChatLiveChannel::readCallSignal(const PusherEventData &data)
{
    // Call signals other than invitations are dropped without a line.
    if (ChatLiveEvents::isCallInvite(data))
        Q_EMIT callInvited(data.value().toObject());
}

void ChatLiveChannel::readGroupCallSignal(const PusherEventData &data)
{
    // Only the end of a call matters here; other signals on the call channel give no value and are
    // dropped.
    if (const std::optional<ChatLiveEvents::CallEnd> end = ChatLiveEvents::callEnd(data))
        Q_EMIT groupCallEnded(*end);
}

// A feed set with feedTo() does not count as a listener for this check, because it is never
// connected to messageArrived.
void ChatLiveChannel::readMessage(const PusherEventData &data, const QString &applyFailurePrefix)
{
    // An open chat takes its messages from the chat session, which reads (and reports delivered)
    // the inbox's copy: a copy nobody takes is not read a second time.
    if (!isSignalConnected(QMetaMethod::fromSignal(&ChatLiveChannel::messageArrived)))
        return;
    // Caught here and not left to listen(), so that a message that cannot be read is written once,
    // under the apply prefix instead of the binding's.
    try {
        const ChatLiveEvents::Arrival arrival = ChatLiveEvents::arrival(data, _urls);
        Q_EMIT messageArrived(arrival.message, arrival.clientId);
    } catch (...) {
        qCDebug(lcChats).noquote() << applyFailurePrefix + describeException(std::current_exception());
    }
}

void ChatLiveChannel::emitReceipts(const QList<ChatLiveEvents::Receipt> &receipts)
{
    // One signal for each receipt, in list order, so that listeners handle a single message at a
    // time.
    for (const ChatLiveEvents::Receipt &r : receipts)
        Q_EMIT receipt(r.messageId, r.status, r.rawDeliveredAt, r.rawReadAt);
}

void ChatLiveChannel::readStatusUpdate(const PusherEventData &data)
{
    // An update that holds no receipt emits nothing; one that does takes the same path as
    // deliveries and reads, as a list of one.
    if (const std::optional<ChatLiveEvents::Receipt> r = ChatLiveEvents::statusUpdate(data))
        emitReceipts({*r});
}

void ChatLiveChannel::readEdit(const PusherEventData &data)
{
    // The body is handed on as an optional, so listeners can tell an edit without a new body from
    // one with an empty body.
    if (const std::optional<ChatLiveEvents::Edit> e = ChatLiveEvents::edit(data))
        Q_EMIT edited(e->messageId, e->body, e->rawEditedAt);
}

void ChatLiveChannel::readDeletion(const PusherEventData &data, bool alwaysForEveryone)
{
    // No id comes back for a deletion that is not for everyone, and the message then stays as it
    // is for listeners.
    if (const std::optional<qint64> id = ChatLiveEvents::deletedForEveryone(data, alwaysForEveryone))
        Q_EMIT deletedForEveryone(*id);
}

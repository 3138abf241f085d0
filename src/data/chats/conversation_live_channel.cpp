/*
 * Ties the events of one conversation's Pusher channel to the methods that read them. bind() hands
 * bindAll a table with a row per event: its name, the words for a failure and a handler. Most
 * handlers go straight to a read method, while deliveries, reads and call signals pass through the
 * small methods at the end, which turn what ChatLiveEvents extracts into signals. The handlers
 * capture this object, so it has to outlive their use.
 */
#include "data/chats/conversation_live_channel.h"

#include "core/json/json_reader.h"

// Holds the same names as the table in bind(), so an event added or renamed in one place has to be
// changed in the other as well.
const QStringList ConversationLiveChannel::kEvents{
    QStringLiteral("UserTyping"),       QStringLiteral("UserRecording"), QStringLiteral("MessageSent"),
    QStringLiteral("MessageStatusUpdated"), QStringLiteral("message.delivered"), QStringLiteral("MessageDelivered"),
    QStringLiteral("message.read"),     QStringLiteral("MessageEdited"), QStringLiteral("MessageDeleted"),
    QStringLiteral("CallSignal"),
};

ConversationLiveChannel::ConversationLiveChannel(StorageUrlResolver urls, QObject *parent) : ChatLiveChannel(urls, parent) {}

QString ConversationLiveChannel::channelName(qint64 conversationId)
{
    // Conversation 7 gives "conversation.7".
    return QStringLiteral("conversation.") + QString::number(conversationId);
}

void ConversationLiveChannel::bind(PusherService *pusher, qint64 conversationId)
{
    // Typing and recording write nothing when they fail.
    const QString delivered = QStringLiteral("chat_view: message.delivered error: ");
    // One handler and one wording serve two rows, since a delivery can arrive under either
    // "message.delivered" or "MessageDelivered".
    const auto onDeliveredEvent = [this](const PusherEventData &data) { onDelivered(data); };
    bindAll(pusher, ChatRef::conversation(conversationId), channelName(conversationId),
            {
                {QStringLiteral("UserTyping"), QString(), [this](const PusherEventData &data) { readTyping(data); }},
                {QStringLiteral("UserRecording"), QString(), [this](const PusherEventData &data) { readRecording(data); }},
                {QStringLiteral("MessageSent"), QStringLiteral("Error handling real-time message: "),
                 [this](const PusherEventData &data) { readMessage(data, QStringLiteral("Error applying real-time message: ")); }},
                {QStringLiteral("MessageStatusUpdated"), QStringLiteral("chat_view: MessageStatusUpdated error: "),
                 [this](const PusherEventData &data) { readStatusUpdate(data); }},
                {QStringLiteral("message.delivered"), delivered, onDeliveredEvent},
                {QStringLiteral("MessageDelivered"), delivered, onDeliveredEvent},
                {QStringLiteral("message.read"), QStringLiteral("chat_view: message.read error: "), [this](const PusherEventData &data) { onRead(data); }},
                {QStringLiteral("MessageEdited"), QStringLiteral("chat_view: MessageEdited error: "), [this](const PusherEventData &data) { readEdit(data); }},
                {QStringLiteral("MessageDeleted"), QStringLiteral("chat_view: MessageDeleted error: "),
                 [this](const PusherEventData &data) { readDeletion(data, false); }},
                {QStringLiteral("CallSignal"), QStringLiteral("Error handling call signal in conversation: "),
                 [this](const PusherEventData &data) { onCallSignal(data); }},
            });
}

void ConversationLiveChannel::onDelivered(const PusherEventData &data)
{
    emitReceipts(ChatLiveEvents::deliveries(data));
}

void ConversationLiveChannel::onRead(const PusherEventData &data)
{
    // The ids before one that is no integer still count; the failure is then written.
    const ChatLiveEvents::Reads reads = ChatLiveEvents::reads(data);
    // Must come before the throw, which leaves the method and would lose the receipts already
    // read.
    emitReceipts(reads.receipts);
    if (reads.failure)
        throw JsonFormatException(*reads.failure);
}

// Only an invitation is passed on; other call signals end here without a signal or a failure.
void ConversationLiveChannel::onCallSignal(const PusherEventData &data)
{
    if (ChatLiveEvents::isCallInvite(data))
        Q_EMIT callInvited(data.value().toObject());
}

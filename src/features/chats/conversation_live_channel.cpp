/*
 * Turns the raw realtime events of one conversation into typed signals. `bind` hands a table of
 * event name, error log text and handler to `bindAll`; from then on each incoming event runs its
 * handler. Delivery, read and call events are read by the methods here, the others by readers this
 * class does not define itself. Delivery and read events end in the same `receipt` signal, told
 * apart by the status text and by which of the two times is filled.
 */
#include "features/chats/conversation_live_channel.h"

#include "core/async/exceptions.h"
#include "core/json/json_member_reader.h"
#include "core/json/json_reader.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Json;

namespace {

// A call signal's payload as a map: a map as it is, JSON text of one parsed.
std::optional<QJsonObject> callPayloadMap(const QJsonValue &data)
{
    // Text that is not valid JSON, or whose top level is an array, gives no object and so ends in
    // nullopt, the same as a missing payload.
    if (data.isObject())
        return data.toObject();
    if (data.isString()) {
        const QJsonDocument document = QJsonDocument::fromJson(data.toString().toUtf8());
        if (document.isObject())
            return document.object();
    }
    return std::nullopt;
}

} // namespace

// `bind` spells these names out again in the same order, so an event added to or removed from one
// list has to be changed in the other too.
const QStringList ConversationLiveChannel::kEvents{
    QStringLiteral("UserTyping"),       QStringLiteral("UserRecording"), QStringLiteral("MessageSent"),
    QStringLiteral("MessageStatusUpdated"), QStringLiteral("message.delivered"), QStringLiteral("MessageDelivered"),
    QStringLiteral("message.read"),     QStringLiteral("MessageEdited"), QStringLiteral("MessageDeleted"),
    QStringLiteral("CallSignal"),
};

ConversationLiveChannel::ConversationLiveChannel(StorageUrlResolver urls, QObject *parent) : ChatLiveChannel(urls, parent) {}

QString ConversationLiveChannel::channelName(qint64 conversationId)
{
    return QStringLiteral("conversation.") + QString::number(conversationId);
}

// The handlers capture `this`, so the bindings must be gone before the channel is destroyed.
void ConversationLiveChannel::bind(PusherService *pusher, qint64 conversationId)
{
    // Typing and recording write nothing when they fail.
    const QString delivered = QStringLiteral("chat_view: message.delivered error: ");
    // Two event names carry the delivery receipt; sharing the handler and the log text keeps them
    // handled alike.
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

// Reads a delivery event in either of its two shapes, a list in `message_ids` or a single
// `message_id`, and signals one receipt per id with no read time.
void ConversationLiveChannel::onDelivered(const PusherEventData &data)
{
    const std::optional<QString> deliveredAt = textMember(data, QStringLiteral("delivered_at"));
    const QString status = QStringLiteral("delivered");
    const QJsonValue list = data.member(u"message_ids");
    if (list.isArray()) {
        // Entries that give no id are skipped and the rest still count: [12, null] signals one
        // receipt, for 12.
        for (const QJsonValue &item : list.toArray()) {
            std::optional<qint64> id;
            if (isInteger(item))
                id = item.toInteger();
            else if (item.isString())
                id = intOrNumericText(item);
            if (id)
                Q_EMIT receipt(*id, status, deliveredAt, std::nullopt);
        }
        // A list, even an empty one, settles the event; `message_id` is looked at only when there
        // is no list.
        return;
    }
    if (const std::optional<qint64> id = integerMember(data, QStringLiteral("message_id")))
        Q_EMIT receipt(*id, status, deliveredAt, std::nullopt);
}

// Stricter than `onDelivered`: there is no single-id form, and numbers sent as text are not
// accepted.
void ConversationLiveChannel::onRead(const PusherEventData &data)
{
    const std::optional<QString> readAt = textMember(data, QStringLiteral("read_at"));
    const QJsonValue list = data.member(u"message_ids");
    if (!list.isArray())
        return;
    for (const QJsonValue &item : list.toArray()) {
        // Receipts go out as the loop runs, so with [4, 5, "6"] those for 4 and 5 have been
        // signalled before the exception ends the event.
        if (!isInteger(item))
            throw JsonFormatException(QStringLiteral("message_ids holds a value that is not an integer"));
        Q_EMIT receipt(item.toInteger(), QStringLiteral("read"), std::nullopt, readAt);
    }
}

// Lets only invitations through. The payload is decoded just to read its action; what is signalled
// is the whole event map, with the payload in the form it arrived in. Data that is not a map
// becomes an empty one and is dropped by the same test.
void ConversationLiveChannel::onCallSignal(const PusherEventData &data)
{
    const QJsonObject map = data.value().toObject();
    const std::optional<QJsonObject> payload = callPayloadMap(map.value(QStringLiteral("payload")));
    if (payload && payload->value(QStringLiteral("action")).toString() == u"invite")
        Q_EMIT callInvited(map);
}

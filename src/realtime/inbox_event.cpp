/*
 * Reduces the differing shapes of an inbox broadcast to one flat message with its ids. read()
 * first gets an object out of the data, then finds the message inside it, then reads the ids; a
 * message without a readable id yields nothing. For example, {"data": {"id": 7, "conversation_id":
 * 3}} gives message 7 in conversation 3, with no sender and no group.
 */
#include "realtime/inbox_event.h"

#include "core/json/json_reader.h"
#include "realtime/pusher_message_payload.h"

#include <QJsonDocument>

namespace {

// Text that is not a JSON object ends up as an empty object, which read() rejects in the same way
// as data of any other kind.
QJsonObject payloadObject(const QJsonValue &data)
{
    if (data.isObject())
        return data.toObject();
    // Some servers encode the data twice; the link decoded it once already.
    if (data.isString())
        return QJsonDocument::fromJson(data.toString().toUtf8()).object();
    return {};
}

// The first of the two keys that holds a readable id.
std::optional<qint64> firstId(const QJsonObject &message, const QString &key, const QString &alternative)
{
    const std::optional<qint64> id = Json::toInt(message.value(key));
    return id ? id : Json::toInt(message.value(alternative));
}

std::optional<qint64> senderIdOf(const QJsonObject &message)
{
    // A sender object decides alone: if its id cannot be read the result is empty, even when
    // `sender_id` is present.
    const QJsonValue sender = message.value(QStringLiteral("sender"));
    if (sender.isObject())
        return Json::toInt(sender.toObject().value(QStringLiteral("id")));
    return Json::intField(message, QStringLiteral("sender_id"));
}

} // namespace

InboxEvent::InboxEvent(QJsonObject message, qint64 messageId, std::optional<qint64> senderId, std::optional<qint64> conversationId,
                       std::optional<qint64> groupId, bool isGroup)
    : _message(std::move(message)), _messageId(messageId), _senderId(senderId), _conversationId(conversationId), _groupId(groupId),
      _isGroup(isGroup)
{
}

std::optional<InboxEvent> InboxEvent::read(const QJsonValue &data)
{
    const QJsonObject payload = payloadObject(data);
    if (payload.isEmpty())
        return std::nullopt;
    QJsonObject message;
    // A nested `message` is looked for first because its side data lies beside it in the payload
    // and has to be merged in. The `data` object is taken as it is, without its siblings.
    if (payload.value(QStringLiteral("message")).isObject())
        message = mergeLaravelMessageBroadcastPayload(payload);
    else if (const QJsonValue inner = payload.value(QStringLiteral("data")); inner.isObject())
        message = inner.toObject();
    else
        message = payload;

    const std::optional<qint64> messageId = firstId(message, QStringLiteral("id"), QStringLiteral("message_id"));
    if (!messageId)
        return std::nullopt;
    const std::optional<qint64> conversationId = firstId(message, QStringLiteral("conversation_id"), QStringLiteral("conversationId"));
    const std::optional<qint64> groupId = firstId(message, QStringLiteral("group_id"), QStringLiteral("groupId"));
    // Only a JSON true counts here; a 1 or the text "true" does not. A group id is enough by
    // itself.
    const bool isGroup = groupId.has_value() || message.value(QStringLiteral("is_group")) == QJsonValue(true);
    // Read before the return below, which moves the message away.
    const std::optional<qint64> senderId = senderIdOf(message);
    return InboxEvent(std::move(message), *messageId, senderId, conversationId, groupId, isGroup);
}

/*
 * Turns the data of one pushed chat event into a small value the caller can apply. Members are
 * looked up by key and checked or leniently converted; the message and call readers take the data
 * as a whole JSON object instead. Text data goes through mapInText first, and its result can then
 * be given to the readers. Nothing is remembered between calls, so the order in which events are
 * read does not matter here.
 */
#include "data/chats/chat_live_events.h"

#include "core/json/json_member_reader.h"
#include "core/json/json_reader.h"
#include "realtime/pusher_message_payload.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace ChatLiveEvents {

namespace {

// A member of the event's data, checked as the require… readers check a key of a map.
std::optional<QString> textMember(const PusherEventData &data, const QString &key)
{
    // The key is given twice: once to find the member, once so that the error can name it.
    return Json::requireText(data.member(key), key);
}

std::optional<qint64> integerMember(const PusherEventData &data, const QString &key)
{
    return Json::requireInteger(data.member(key), key);
}

// true, 1 or "1".
bool isOn(const QJsonValue &value)
{
    return Json::isTrueOr1(value) || (value.isString() && value.toString() == u"1");
}

// A call signal's payload as a map: a map as it is, JSON text of one parsed.
std::optional<QJsonObject> payloadMap(const QJsonValue &payload)
{
    if (payload.isObject())
        return payload.toObject();
    if (payload.isString()) {
        // Text that does not parse gives a null document, which is no object, so broken JSON and a
        // JSON list both end as none.
        const QJsonDocument document = QJsonDocument::fromJson(payload.toString().toUtf8());
        if (document.isObject())
            return document.object();
    }
    return std::nullopt;
}

} // namespace

std::optional<PusherEventData> mapInText(const QJsonValue &data)
{
    if (!data.isString())
        return std::nullopt;
    PusherEventData map = PusherEventData::fromText(data.toString().toUtf8());
    // Text that parses to a list or a plain value is refused here, so a caller that gets a map can
    // look up members in it.
    if (!map.isObject())
        return std::nullopt;
    return map;
}

namespace {

QString activityName(const PusherEventData &map)
{
    // A blank name counts as missing: "user_name" of two spaces with "name" "Ana" gives "Ana". The
    // trimming is for this test alone; the name is returned with its spaces.
    for (const QStringView key : {QStringView(u"user_name"), QStringView(u"name")}) {
        const QJsonValue value = map.member(key);
        if (value.isString() && !value.toString().trimmed().isEmpty())
            return value.toString();
    }
    return QStringLiteral("Someone");
}

// A number or numeric text, as the call signal's senders write ids and lengths.
std::optional<qint64> numberInText(const QJsonValue &value)
{
    if (Json::isInteger(value))
        return value.toInteger();
    // Other kinds give none instead of throwing, which lets callEnd go on to its second key.
    return value.isString() ? Json::intOrNumericText(value) : std::nullopt;
}

} // namespace

Activity activity(const PusherEventData &map, QStringView flagKey)
{
    return {Json::lenientInt(map.member(u"user_id")), isOn(map.member(flagKey)), activityName(map)};
}

Activity strictRecording(const PusherEventData &map)
{
    const QString flag = QStringLiteral("is_recording");
    const bool on = Json::requireBool(map.member(flag), flag).value_or(false);
    return {Json::lenientInt(map.member(u"user_id")), on, activityName(map)};
}

std::optional<Receipt> statusUpdate(const PusherEventData &map)
{
    // The four members are checked before a missing id ends the reading, so a "status" of the
    // wrong kind throws even when the event names no message.
    const std::optional<qint64> id = integerMember(map, QStringLiteral("message_id"));
    const std::optional<QString> status = textMember(map, QStringLiteral("status"));
    const std::optional<QString> readAt = textMember(map, QStringLiteral("read_at"));
    const std::optional<QString> deliveredAt = textMember(map, QStringLiteral("delivered_at"));
    if (!id)
        return std::nullopt;
    // Receipt takes the delivery time before the read time, the reverse of the order they are read
    // in above.
    return Receipt{*id, status, deliveredAt, readAt};
}

QList<Receipt> deliveries(const PusherEventData &map)
{
    const std::optional<QString> deliveredAt = textMember(map, QStringLiteral("delivered_at"));
    const QString status = QStringLiteral("delivered");
    const QJsonValue list = map.member(u"message_ids");
    QList<Receipt> receipts;
    // A list decides alone, even an empty one: with "message_ids" [] and "message_id" 5 the result
    // is empty.
    if (list.isArray()) {
        for (const QJsonValue &item : list.toArray()) {
            std::optional<qint64> id;
            // Items are converted one by one, so [7, "8", "x"] gives receipts for 7 and 8.
            if (Json::isInteger(item))
                id = item.toInteger();
            else if (item.isString())
                id = Json::intOrNumericText(item);
            if (id)
                receipts.append({*id, status, deliveredAt, std::nullopt});
        }
        return receipts;
    }
    // Stricter than the list: a single id sent as text throws here.
    if (const std::optional<qint64> id = integerMember(map, QStringLiteral("message_id")))
        receipts.append({*id, status, deliveredAt, std::nullopt});
    return receipts;
}

Reads reads(const PusherEventData &map)
{
    const std::optional<QString> readAt = textMember(map, QStringLiteral("read_at"));
    const QJsonValue list = map.member(u"message_ids");
    Reads reads;
    // Without a list there are no receipts and no failure either.
    if (!list.isArray())
        return reads;
    for (const QJsonValue &item : list.toArray()) {
        if (!Json::isInteger(item)) {
            // Kept as a value because a throw would lose the receipts already gathered: [4, 5,
            // "6", 7] gives 4 and 5 with this failure, and 7 is not reached.
            reads.failure = QStringLiteral("message_ids holds a value that is not an integer");
            break;
        }
        reads.receipts.append({item.toInteger(), QStringLiteral("read"), std::nullopt, readAt});
    }
    return reads;
}

std::optional<Edit> edit(const PusherEventData &map)
{
    const std::optional<qint64> id = integerMember(map, QStringLiteral("id"));
    const std::optional<QString> body = textMember(map, QStringLiteral("body"));
    const std::optional<QString> editedAt = textMember(map, QStringLiteral("edited_at"));
    // Checked last, so a body of the wrong kind throws even without an id. A missing body is no
    // reason to stop: the edit then carries none.
    if (!id)
        return std::nullopt;
    return Edit{*id, body, editedAt};
}

std::optional<qint64> deletedForEveryone(const PusherEventData &map, bool always)
{
    const std::optional<qint64> id = integerMember(map, QStringLiteral("message_id"));
    const QString flag = QStringLiteral("deleted_for_everyone");
    // With `always` set the flag is not looked at, so one of the wrong kind cannot throw.
    const bool forEveryone = always || Json::requireBool(map.member(flag), flag).value_or(false);
    return forEveryone ? id : std::nullopt;
}

Arrival arrival(const PusherEventData &map, const StorageUrlResolver &urls)
{
    const QJsonObject object = map.value().toObject();
    // Unwrapped only when "message" holds a map; otherwise the object itself is read as the
    // message.
    const QJsonObject flat = object.value(QStringLiteral("message")).isObject() ? mergeLaravelMessageBroadcastPayload(object) : object;
    Message message = Message::fromJson(flat, urls);
    std::optional<QString> clientId = Json::requireText(flat, QStringLiteral("client_message_id"));
    // The second key is read only when the first is absent, so a malformed "client_uuid" goes
    // unnoticed beside a "client_message_id".
    if (!clientId)
        clientId = Json::requireText(flat, QStringLiteral("client_uuid"));
    return {std::move(message), clientId.value_or(QString())};
}

bool isCallInvite(const PusherEventData &map)
{
    const std::optional<QJsonObject> payload = payloadMap(map.value().toObject().value(QStringLiteral("payload")));
    // An unreadable payload is simply no invitation, where callEnd throws for the same data.
    return payload && payload->value(QStringLiteral("action")).toString() == u"invite";
}

std::optional<CallEnd> callEnd(const PusherEventData &map)
{
    const std::optional<QJsonObject> payload = payloadMap(map.value().toObject().value(QStringLiteral("payload")));
    if (!payload)
        throw JsonFormatException(QStringLiteral("payload is not a map"));
    static const QStringList endings{QStringLiteral("ended"), QStringLiteral("declined"), QStringLiteral("cancelled"), QStringLiteral("canceled")};
    // Tested before the session, so other signals give none whatever their ids look like. The
    // match is exact, including case.
    if (!endings.contains(payload->value(QStringLiteral("action")).toString()))
        return std::nullopt;
    std::optional<qint64> session = numberInText(payload->value(QStringLiteral("session_id")));
    // The fallback is for a session id that is missing or not numeric. A "session_id" of 0 is
    // already a value, so 0 beside a "call_session_id" of 9 gives none.
    if (!session)
        session = numberInText(payload->value(QStringLiteral("call_session_id")));
    if (!session || *session <= 0)
        return std::nullopt;
    // A duration that cannot be read is left out, and the call still ends.
    return CallEnd{*session, numberInText(payload->value(QStringLiteral("duration")))};
}

} // namespace ChatLiveEvents

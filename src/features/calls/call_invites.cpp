/*
 * Builds the invite map for the incoming-call flow from three sources with different shapes. A
 * tapped toast and a chat message are rebuilt field by field, with defaults such as "voice" and
 * "Someone", and are refused without a session id. A conversation signal already carries an
 * invite, so it is passed on as it came apart from its conversation id. Chat messages are also
 * filtered by status and caller, since they can describe finished calls or the user's own.
 */
#include "features/calls/call_invites.h"

#include "core/json/json_reader.h"
#include "features/calls/call_data.h"

#include <QJsonDocument>

namespace {

std::optional<qint64> tappedInt(const QVariantMap &map, const QString &key)
{
    return Json::toInt(QJsonValue::fromVariant(map.value(key)));
}

// Blank counts as absent: a ring screen never shows an empty name or type.
std::optional<QString> tappedText(const QVariantMap &map, const QString &key)
{
    const std::optional<QString> value = Json::toString(QJsonValue::fromVariant(map.value(key)));
    return value && !value->trimmed().isEmpty() ? value : std::nullopt;
}

} // namespace

std::optional<QVariantMap> callInviteFromNotification(const QVariantMap &tapped, const StorageUrlResolver &urls)
{
    // "session_id" wins over "call_id"; the latter is only read when the first gives no number.
    std::optional<qint64> sessionId = tappedInt(tapped, QStringLiteral("session_id"));
    if (!sessionId)
        sessionId = tappedInt(tapped, QStringLiteral("call_id"));
    if (!sessionId)
        return std::nullopt;
    // A call toast's own "type" says it is a call toast, not what kind of call: never a call type.
    std::optional<QString> type = tappedText(tapped, QStringLiteral("call_type"));
    if (!type) {
        type = tappedText(tapped, QStringLiteral("type"));
        // Without a "call_type", a toast whose "type" is "incoming_call" ends up as "voice", while
        // one whose "type" is "video" stays "video".
        if (type == QStringLiteral("incoming_call") || type == QStringLiteral("call_invite"))
            type.reset();
    }
    // An avatar that does not resolve leaves the key in the caller map with an empty value.
    const std::optional<QString> avatar = urls.resolve(tappedText(tapped, QStringLiteral("caller_avatar")));
    const QVariantMap caller{
        {QStringLiteral("id"), tappedInt(tapped, QStringLiteral("caller_id")).value_or(0)},
        {QStringLiteral("name"), tappedText(tapped, QStringLiteral("caller_name")).value_or(QStringLiteral("Someone"))},
        {QStringLiteral("avatar"), avatar ? QVariant(*avatar) : QVariant()},
        {QStringLiteral("phone"), tappedText(tapped, QStringLiteral("caller_phone")).value_or(QString())},
    };
    // Both ids carry the chosen session: a toast with "session_id" 12 and "call_id" 9 gives 12
    // twice.
    return QVariantMap{
        {QStringLiteral("action"), QStringLiteral("invite")},
        {QStringLiteral("session_id"), *sessionId},
        {QStringLiteral("call_id"), *sessionId},
        {QStringLiteral("type"), type.value_or(QStringLiteral("voice"))},
        {QStringLiteral("conversation_id"), tapped.value(QStringLiteral("conversation_id"))},
        {QStringLiteral("group_id"), tapped.value(QStringLiteral("group_id"))},
        {QStringLiteral("caller"), caller},
    };
}

std::optional<QVariantMap> callInviteFromConversationSignal(const QJsonObject &eventData, qint64 conversationId)
{
    const QJsonValue payload = eventData.value(QStringLiteral("payload"));
    // Text that is not valid JSON, or not a JSON object, becomes an empty object and is refused by
    // the next check.
    QJsonObject invite = payload.isString() ? QJsonDocument::fromJson(payload.toString().toUtf8()).object() : payload.toObject();
    if (invite.isEmpty())
        return std::nullopt;
    // Must follow the emptiness check, as the insert would make an empty payload look filled. It
    // replaces a conversation id in the payload, so the channel's own conversation wins.
    invite.insert(QStringLiteral("conversation_id"), conversationId);
    return invite.toVariantMap();
}

std::optional<QVariantMap> callInviteFromCallMessage(const QJsonObject &callData, std::optional<qint64> conversationId, std::optional<qint64> groupId,
                                                     const std::optional<QJsonObject> &sender, std::optional<qint64> currentUserId)
{
    // Checked first, so a message about a call that has ended does not ring.
    if (!isJoinableCallDataStatus(Json::stringField(callData, QStringLiteral("status"))))
        return std::nullopt;
    std::optional<qint64> sessionId = Json::intField(callData, QStringLiteral("session_id"));
    if (!sessionId)
        sessionId = Json::intField(callData, QStringLiteral("call_id"));
    if (!sessionId)
        return std::nullopt;
    std::optional<qint64> callerId = Json::intField(callData, QStringLiteral("caller_id"));
    if (!callerId && sender)
        callerId = Json::intField(*sender, QStringLiteral("id"));
    // The first test matters when both ids are unknown: two empty optionals compare equal, and the
    // invite would be dropped as the user's own call. An unknown caller still rings, with id 0.
    if (callerId && callerId == currentUserId)
        return std::nullopt;
    // Without a sender this is an empty object, so the lookups below fall back to their defaults.
    const QJsonObject from = sender.value_or(QJsonObject());
    // Unlike the toast's invite, a separate "call_id" is kept: session 12 with call id 9 gives 12
    // and 9. The avatar is passed on as the sender has it, without resolving.
    QVariantMap invite{
        {QStringLiteral("action"), QStringLiteral("invite")},
        {QStringLiteral("session_id"), *sessionId},
        {QStringLiteral("call_id"), Json::intField(callData, QStringLiteral("call_id")).value_or(*sessionId)},
        {QStringLiteral("type"), Json::stringField(callData, QStringLiteral("type")).value_or(QStringLiteral("voice"))},
        {QStringLiteral("caller"), QVariantMap{{QStringLiteral("id"), callerId.value_or(0)},
                                               {QStringLiteral("name"), Json::stringField(from, QStringLiteral("name")).value_or(QStringLiteral("Someone"))},
                                               {QStringLiteral("avatar"), from.value(QStringLiteral("avatar")).toVariant()},
                                               {QStringLiteral("phone"), Json::stringField(from, QStringLiteral("phone")).value_or(QString())}}},
    };
    // An id that is missing, zero or negative leaves its key out of the invite altogether.
    if (conversationId && *conversationId > 0)
        invite.insert(QStringLiteral("conversation_id"), *conversationId);
    if (groupId && *groupId > 0)
        invite.insert(QStringLiteral("group_id"), *groupId);
    return invite;
}

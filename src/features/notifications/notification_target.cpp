/*
 * Turns a payload map or text into one typed target, trying several key spellings for a field.
 * Text goes through the payload parser and then fromMap(), so both sources follow the same rules.
 * chat() and over() work on the finished target.
 */
#include "features/notifications/notification_target.h"

#include "core/json/json_reader.h"

#include <algorithm>

namespace {

bool anyText(const QVariantMap &payload, std::initializer_list<const char *> keys)
{
    return std::any_of(keys.begin(), keys.end(),
                       [&payload](const char *key) { return !Json::asText(payload.value(QLatin1String(key))).value_or(QString()).isEmpty(); });
}

// An unreadable value does not end the search: "conversation_id": "abc" with "cid": "7" gives 7.
std::optional<qint64> firstId(const QVariantMap &payload, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        if (const std::optional<qint64> id = Json::asInt(payload.value(QLatin1String(key))))
            return id;
    }
    return std::nullopt;
}

// Only a text names a kind: a number or a map under "type" is no kind at all.
QString kindText(const QVariant &value)
{
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

bool NotificationTarget::isCall() const
{
    return kind == u"incoming_call" || kind == u"call_invite";
}

std::optional<ChatRef> NotificationTarget::chat() const
{
    if (groupId)
        return ChatRef::group(*groupId);
    if (conversationId)
        return ChatRef::conversation(*conversationId);
    return std::nullopt;
}

// Fields are filled one by one, so the result can mix both targets: conversation 5 here and group
// 9 in the fallback give both ids, and chat() then picks group 9. namesChat stays as this target
// has it.
NotificationTarget NotificationTarget::over(const NotificationTarget &fallback) const
{
    NotificationTarget merged = *this;
    if (merged.kind.isEmpty())
        merged.kind = fallback.kind;
    // Member pointers let one loop treat the ids alike; a new id field has to be listed here to be
    // merged.
    for (auto field : {&NotificationTarget::conversationId, &NotificationTarget::groupId, &NotificationTarget::messageId,
                       &NotificationTarget::broadcastId, &NotificationTarget::postId}) {
        if (!(merged.*field))
            merged.*field = fallback.*field;
    }
    return merged;
}

NotificationTarget NotificationTarget::fromMap(const QVariantMap &payload)
{
    NotificationTarget t;
    t.kind = kindText(payload.value(QStringLiteral("type")));
    // "action" counts only when "type" is missing, empty or not text.
    if (t.kind.isEmpty())
        t.kind = kindText(payload.value(QStringLiteral("action")));
    t.conversationId = firstId(payload, {"conversation_id", "conversationId", "cid"});
    t.groupId = firstId(payload, {"group_id", "groupId"});
    t.messageId = firstId(payload, {"message_id", "id"});
    t.broadcastId = firstId(payload, {"broadcast_id"});
    t.postId = firstId(payload, {"post_id"});
    // "cid" is not among these keys: a payload with only "cid" gets a conversation id while
    // namesChat stays false.
    t.namesChat = anyText(payload, {"conversation_id", "conversationId", "group_id", "groupId"});
    return t;
}

std::optional<NotificationTarget> NotificationTarget::fromPayloadText(const QString &text, PayloadValues values)
{
    const std::optional<QVariantMap> map = parseNotificationPayloadText(text, values);
    return map ? std::optional<NotificationTarget>(fromMap(*map)) : std::nullopt;
}

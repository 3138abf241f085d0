/*
 * Builds a rule from the service's JSON, stopping at the first field whose check throws, and reads
 * a typed delay into the optional that a rule keeps.
 */
#include "features/auto_reply/auto_reply_rule.h"

#include "core/json/strict_json.h"

AutoReplyRule AutoReplyRule::fromJson(const QJsonObject &json)
{
    using namespace StrictJson;
    AutoReplyRule rule;
    rule.id = requireInt(json, QStringLiteral("id"));
    rule.keyword = requireText(json, QStringLiteral("keyword"));
    rule.replyText = requireText(json, QStringLiteral("reply_text"));
    rule.delaySeconds = optionalInt(json, QStringLiteral("delay_seconds"));
    rule.active = optionalBool(json, QStringLiteral("is_active")).value_or(true);
    (void)requireDateTime(json, QStringLiteral("created_at"));
    (void)requireDateTime(json, QStringLiteral("updated_at"));
    return rule;
}

std::optional<qint64> AutoReplyRule::delayFromText(const QString &text)
{
    bool ok = false;
    // Blank text also converts to 0, so `ok` is what tells it from a typed "0".
    const qint64 delay = text.trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(delay) : std::nullopt;
}

/*
 * Reads one quick reply from its JSON object; the order and the two dates also go through the
 * strict readers, though their values are dropped.
 */
#include "features/quick_replies/quick_reply.h"

#include "core/json/strict_json.h"

QuickReply QuickReply::fromJson(const QJsonObject &json)
{
    using namespace StrictJson;
    QuickReply reply;
    reply.id = requireInt(json, QStringLiteral("id"));
    reply.title = requireText(json, QStringLiteral("title"));
    reply.message = requireText(json, QStringLiteral("message"));
    (void)optionalInt(json, QStringLiteral("order"));
    // An absent count becomes 0, for which the list shows no figure.
    reply.useCount = optionalInt(json, QStringLiteral("usage_count")).value_or(0);
    (void)optionalDateTime(json, QStringLiteral("last_used_at"));
    (void)requireDateTime(json, QStringLiteral("created_at"));
    return reply;
}

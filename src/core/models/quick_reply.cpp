/*
 * Builds a quick reply from one JSON object, field by field, through the strict readers.
 */
#include "core/models/quick_reply.h"

#include "core/json/strict_json.h"

QuickReply QuickReply::fromJson(const QJsonObject &json)
{
    // Reads whose result is discarded still count: a malformed field that the struct does not keep
    // rejects the whole reply.
    QuickReply reply;
    reply.id = StrictJson::requireInt(json, QStringLiteral("id"));
    reply.title = StrictJson::requireText(json, QStringLiteral("title"));
    reply.message = StrictJson::requireText(json, QStringLiteral("message"));
    (void)StrictJson::optionalInt(json, QStringLiteral("order"));
    reply.useCount = StrictJson::optionalInt(json, QStringLiteral("usage_count")).value_or(0);
    (void)StrictJson::optionalDateTime(json, QStringLiteral("last_used_at"));
    (void)StrictJson::requireDateTime(json, QStringLiteral("created_at"));
    return reply;
}

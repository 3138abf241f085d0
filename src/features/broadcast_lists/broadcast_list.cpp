/*
 * Turns the service's JSON for a broadcast list into plain values and throws at the first field
 * that does not fit. The list's reader hands each entry of "recipients" to the recipient's reader,
 * so one bad recipient fails the whole list. Fields that are read but not kept still decide
 * whether the read succeeds.
 */
#include "features/broadcast_lists/broadcast_list.h"

#include "core/async/exceptions.h"
#include "core/json/strict_json.h"

#include <QJsonArray>

namespace {

bool absentValue(const QJsonValue &value)
{
    // value() gives Undefined for a missing key, so a key left out and an explicit null read the
    // same.
    return value.isNull() || value.isUndefined();
}

// A text, or none for null or absent; any other value fails the read.
std::optional<QString> optionalBroadcastText(const QJsonObject &json, const QString &key)
{
    if (absentValue(json.value(key)))
        return std::nullopt;
    return StrictJson::requireText(json, key);
}

} // namespace

BroadcastRecipient BroadcastRecipient::fromJson(const QJsonObject &json)
{
    BroadcastRecipient recipient;
    recipient.id = StrictJson::requireInt(json, QStringLiteral("id"));
    recipient.name = StrictJson::requireText(json, QStringLiteral("name"));
    recipient.avatarUrl = optionalBroadcastText(json, QStringLiteral("avatar_url"));
    (void)optionalBroadcastText(json, QStringLiteral("phone"));
    return recipient;
}

BroadcastList BroadcastList::fromJson(const QJsonObject &json)
{
    BroadcastList list;
    list.id = StrictJson::requireInt(json, QStringLiteral("id"));
    list.name = StrictJson::requireText(json, QStringLiteral("name"));
    list.description = optionalBroadcastText(json, QStringLiteral("description"));
    const QJsonValue recipients = json.value(QStringLiteral("recipients"));
    // Without "recipients" the list stays empty; only a present value of another type is refused.
    if (!absentValue(recipients)) {
        if (!recipients.isArray())
            throw CorvessaException(QStringLiteral("recipients is missing or not a list"));
        for (const QJsonValue &entry : recipients.toArray()) {
            if (!entry.isObject())
                throw CorvessaException(QStringLiteral("a recipient is not an object"));
            list.recipients.append(BroadcastRecipient::fromJson(entry.toObject()));
        }
    }
    // The fallback counts the recipients read above, so the loop must come first: three recipients
    // and no "recipient_count" give 3, while a sent 10 stays 10.
    list.recipientCount = StrictJson::optionalInt(json, QStringLiteral("recipient_count")).value_or(list.recipients.size());
    (void)StrictJson::requireDateTime(json, QStringLiteral("created_at"));
    (void)StrictJson::requireDateTime(json, QStringLiteral("updated_at"));
    return list;
}

/*
 * Builds a user from JSON leniently: several spellings of a field are accepted, and unusable
 * values fall back instead of failing.
 */
#include "core/models/user.h"

#include "core/models/chat_date_time.h"
#include "core/json/json_reader.h"
#include "utils/storage_url.h"

using namespace Json;

User User::fromJson(const QJsonObject &json, const StorageUrlResolver &urls)
{
    User u;
    u.id = lenientInt(json.value(QStringLiteral("id"))).value_or(0);
    const std::optional<QString> name = asText(json.value(QStringLiteral("name")));
    const std::optional<QString> phoneText = asText(json.value(QStringLiteral("phone")));
    // The literal name "Unknown" counts as no name, so a phone text is preferred: name "Unknown"
    // with phone "555" gives "555".
    if (name && !name->isEmpty() && *name != u"Unknown")
        u.name = *name;
    else if (phoneText && !phoneText->isEmpty())
        u.name = *phoneText;
    else
        u.name = QStringLiteral("Unknown");
    // The second key is tried only when "phone" yields no text; an empty "phone" text is kept.
    u.phone = phoneText ? phoneText : asText(json.value(QStringLiteral("phone_number")));
    u.avatarUrl = urls.resolve(asText(json.value(QStringLiteral("avatar_url"))));

    const QJsonValue online = firstPresent(json, {QStringLiteral("is_online"), QStringLiteral("online"), QStringLiteral("isOnline")});
    // The comparison always gives true or false, so a missing flag reads as offline.
    u.isOnline = isTrueOr1(online) || online == QJsonValue(QStringLiteral("1")) || online == QJsonValue(QStringLiteral("online"));

    const QJsonValue seen = firstPresent(json, {QStringLiteral("last_seen_at"), QStringLiteral("lastSeenAt"), QStringLiteral("last_active")});
    if (const std::optional<QString> text = asText(seen)) {
        if (const auto parsed = ChatDateTime::parse(*text))
            u.lastSeenAt = parsed->dateTime.toLocalTime();
    }
    return u;
}

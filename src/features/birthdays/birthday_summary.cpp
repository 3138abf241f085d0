/*
 * Turns the service's JSON into birthday summaries and celebrants. BirthdaySummary::fromJson reads
 * the counts, flags and texts itself and hands each person to BirthdayCelebrant::fromJson. Texts,
 * flags and lists fall back to defaults, whereas a malformed integer throws and abandons the whole
 * summary.
 */
#include "features/birthdays/birthday_summary.h"

#include "core/json/json_reader.h"
#include "core/json/strict_json.h"

#include <QJsonArray>

namespace {

QList<BirthdayCelebrant> celebrantsOf(const QJsonValue &value)
{
    QList<BirthdayCelebrant> celebrants;
    // toArray gives an empty array for a missing or non-array value, so such a list simply has no
    // celebrants.
    for (const QJsonValue &element : value.toArray())
        if (element.isObject())
            celebrants.append(BirthdayCelebrant::fromJson(element.toObject()));
    return celebrants;
}

QString textOf(const QJsonObject &json, const char *key)
{
    return Json::toString(json.value(QLatin1String(key))).value_or(QString());
}

// Only a JSON true counts: the number 1, the text "true" and a missing key all read as false.
bool isTrue(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    return value.isBool() && value.toBool();
}

} // namespace

BirthdayCelebrant BirthdayCelebrant::fromJson(const QJsonObject &json)
{
    BirthdayCelebrant celebrant;
    // A missing user id becomes 0, which code that needs a real user must test for.
    celebrant.userId = StrictJson::optionalInt(json, QStringLiteral("user_id")).value_or(0);
    celebrant.conversationId = StrictJson::optionalInt(json, QStringLiteral("conversation_id"));
    celebrant.name = Json::toString(json.value(QStringLiteral("name"))).value_or(QStringLiteral("Contact"));
    celebrant.avatarUrl = Json::toString(json.value(QStringLiteral("avatar_url")));
    celebrant.lastSeenLabel = Json::toString(json.value(QStringLiteral("last_seen_label")));
    celebrant.isSelf = isTrue(json, "is_self");
    return celebrant;
}

BirthdaySummary BirthdaySummary::fromJson(const QJsonObject &json)
{
    BirthdaySummary summary;
    summary.dismissKey = textOf(json, "dismiss_key");
    summary.todayCount = StrictJson::optionalInt(json, QStringLiteral("today_count")).value_or(0);
    summary.yesterdayCount = StrictJson::optionalInt(json, QStringLiteral("yesterday_count")).value_or(0);
    summary.showBanner = isTrue(json, "show_banner");
    for (const QJsonValue &avatar : json.value(QStringLiteral("preview_avatars")).toArray())
        if (const auto text = Json::toString(avatar))
            summary.previewAvatars.append(*text);
    summary.bannerTitle = textOf(json, "banner_title");
    summary.bannerSubtitle = textOf(json, "banner_subtitle");
    summary.today = celebrantsOf(json.value(QStringLiteral("today")));
    summary.yesterday = celebrantsOf(json.value(QStringLiteral("yesterday")));
    // A null or missing entry leaves `selfToday` unset.
    if (const QJsonValue self = json.value(QStringLiteral("self_today")); self.isObject())
        summary.selfToday = BirthdayCelebrant::fromJson(self.toObject());
    // The member's default of true survives only in a summary that was not parsed; here a missing
    // flag gives false.
    summary.hasBirthdaySet = isTrue(json, "has_birthday_set");
    return summary;
}

/*
 * Reads the service's status JSON into the structs of the status list and player, and works out
 * expiry, viewed counts and text size. Parsing has two levels. A single item is read leniently,
 * with defaults for odd values, while the records around it go through helpers that throw
 * JsonFormatException on a wrong kind. The caller hands in `now`, which runs from the outer
 * fromJson through updatesFrom to each item and later decides which updates are still active. A
 * status quoted by a chat message is built into the same structs without JSON.
 */
#include "features/status/status_story.h"

#include "core/json/json_reader.h"
#include "core/models/chat_date_time.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace {

// 86,400 seconds. An item read from JSON without an expiry counts them from its creation time, a
// status quoted by a message from `now`.
constexpr qint64 kStatusLifetimeSecs = 24 * 60 * 60;

// An integer as a status item's numbers arrive: an integer as is, another number truncated, a
// text with an optional sign and decimal digits (or "0x" and hexadecimal digits) parsed.
std::optional<qint64> statusNumber(const QJsonValue &value)
{
    if (value.isDouble())
        return static_cast<qint64>(std::trunc(value.toDouble()));
    if (!value.isString())
        return std::nullopt;
    // The sign is taken off first so that it also works before "0x": "-0x10" becomes "0x10",
    // parses to 16 and returns -16. A second sign is not a digit, so "--5" gives none.
    QString text = value.toString().trimmed();
    bool negative = false;
    if (text.startsWith(u'-') || text.startsWith(u'+')) {
        negative = text.startsWith(u'-');
        text.remove(0, 1);
    }
    bool ok = false;
    qint64 number = 0;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        number = text.mid(2).toLongLong(&ok, 16);
    else if (!text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); }))
        number = text.toLongLong(&ok, 10);
    // Still false for an empty text, a lone sign, "12.5" or a number too large for qint64. The
    // number 12.5, in contrast, was already cut to 12 above.
    if (!ok)
        return std::nullopt;
    return negative ? -number : number;
}

std::optional<QString> optionalStatusText(const QJsonObject &json, const char *key)
{
    return Json::asText(json.value(QLatin1String(key)));
}

// A time as status answers carry it; none when missing, null or unreadable.
std::optional<ChatDateTime> statusTime(const QJsonValue &value)
{
    // Missing and null are sorted out before asText, so only a value that is really there is
    // converted and parsed.
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    const std::optional<QString> text = Json::asText(value);
    return text ? ChatDateTime::parse(*text) : std::nullopt;
}

// Shared exit of the strict readers. Since it never returns, callers can use the value right after
// their check without an else branch.
[[noreturn]] void failStatusKey(const char *key, const char *expected, const QJsonValue &value)
{
    throw JsonFormatException(QStringLiteral("\"%1\" must be %2, got %3").arg(QLatin1String(key), QLatin1String(expected), Json::kindName(value)));
}

// A missing key reads as an undefined value and fails like a wrong kind. Unlike statusNumber, a
// number sent as text is refused.
qint64 requiredStatusInteger(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (!Json::isInteger(value))
        failStatusKey(key, "an integer", value);
    return static_cast<qint64>(value.toDouble());
}

// An empty text passes, since only the kind is checked. Null and a missing key throw.
QString requiredStatusText(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (!value.isString())
        failStatusKey(key, "a text", value);
    return value.toString();
}

// Missing and null both mean none, but a number or other kind throws, where optionalStatusText
// would hand it to asText.
std::optional<QString> textOrNull(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        failStatusKey(key, "a text or null", value);
    return value.toString();
}

// A value that is not a text never reaches the parser; it and an unreadable text end in the same
// exception. Only the QDateTime part is kept, so microseconds below the millisecond are dropped.
QDateTime requiredStatusTime(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    const std::optional<ChatDateTime> time = value.isString() ? ChatDateTime::parse(value.toString()) : std::nullopt;
    if (!time)
        failStatusKey(key, "an ISO 8601 time", value);
    return time->dateTime;
}

// Missing and null count as false. The numbers 0 and 1 are not booleans here and throw.
bool optionalStatusBool(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return false;
    if (!value.isBool())
        failStatusKey(key, "a boolean", value);
    return value.toBool();
}

// A missing or null list is empty, not an error. One entry that is not an object throws and
// discards the entries already read, while odd fields inside an object only fall back to defaults.
QList<StatusUpdate> updatesFrom(const QJsonObject &json, const QDateTime &now)
{
    const QJsonValue value = json.value(QStringLiteral("updates"));
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        failStatusKey("updates", "a list", value);
    QList<StatusUpdate> updates;
    for (const QJsonValue &entry : value.toArray()) {
        if (!entry.isObject())
            failStatusKey("updates", "a list of objects", entry);
        updates.append(StatusUpdate::fromJson(entry.toObject(), now));
    }
    return updates;
}

// Shared by StatusSummary and MyStatus so that both apply the same expiry test. It returns copies
// and leaves the stored list as it is.
QList<StatusUpdate> activeOf(const QList<StatusUpdate> &updates, const QDateTime &now)
{
    QList<StatusUpdate> active;
    for (const StatusUpdate &update : updates)
        if (!update.isExpired(now))
            active.append(update);
    return active;
}

} // namespace

StatusUpdate StatusUpdate::fromJson(const QJsonObject &json, const QDateTime &now)
{
    StatusUpdate update;
    // An id that is missing or unreadable becomes 0, so 0 does not identify an item.
    update.id = statusNumber(json.value(QStringLiteral("id"))).value_or(0);
    update.type = StatusStory::typeFrom(Json::asText(json.value(QStringLiteral("type"))).value_or(QString()));
    update.text = optionalStatusText(json, "text").value_or(QString());
    update.mediaUrl = optionalStatusText(json, "media_url");
    update.thumbnailUrl = optionalStatusText(json, "thumbnail_url");
    update.backgroundColor = optionalStatusText(json, "background_color");
    update.textColor = optionalStatusText(json, "text_color");
    if (const std::optional<qint64> size = statusNumber(json.value(QStringLiteral("font_size"))))
        update.fontSize = static_cast<int>(*size);
    update.fontFamily = optionalStatusText(json, "font_family");
    const std::optional<ChatDateTime> created = statusTime(json.value(QStringLiteral("created_at")));
    const QDateTime createdAt = created ? created->dateTime : now;
    if (const std::optional<ChatDateTime> expires = statusTime(json.value(QStringLiteral("expires_at")))) {
        update.expiresAt = expires->dateTime;
        update.expiresAtSubMillisMicros = expires->subMillisMicros;
    } else {
        // The part below the millisecond moves along with the creation time: created at
        // 10:00:00.123456, the item expires a day later at 10:00:00.123 plus 456 microseconds.
        update.expiresAt = createdAt.addSecs(kStatusLifetimeSecs);
        update.expiresAtSubMillisMicros = created ? created->subMillisMicros : 0;
    }
    update.viewCount = static_cast<int>(statusNumber(json.value(QStringLiteral("view_count"))).value_or(0));
    const QJsonValue viewed = json.value(QStringLiteral("viewed"));
    // The text "1" is accepted as well, compared exactly and without trimming.
    update.viewed = Json::isTrueOr1(viewed) || (viewed.isString() && viewed.toString() == u"1");
    const QJsonValue allow = json.value(QStringLiteral("allow_download"));
    // Another kind leaves the field without a value, which is distinct from an explicit false.
    if (allow.isBool())
        update.allowDownload = allow.toBool();
    return update;
}

// Compares whole microseconds since the epoch, which makes zones irrelevant. With an expiry of
// 1000 ms and 250 microseconds the limit is 1,000,250: that instant is still active, 1,000,251 is
// expired.
bool StatusUpdate::isExpiredAtMicros(qint64 nowMicrosSinceEpoch) const
{
    return nowMicrosSinceEpoch > expiresAt.toMSecsSinceEpoch() * 1000 + expiresAtSubMillisMicros;
}

StatusSummary StatusSummary::fromJson(const QJsonObject &json, const QDateTime &now)
{
    StatusSummary summary;
    summary.userId = requiredStatusInteger(json, "user_id");
    summary.userName = requiredStatusText(json, "user_name");
    summary.userAvatar = textOrNull(json, "user_avatar");
    summary.updates = updatesFrom(json, now);
    summary.lastUpdated = requiredStatusTime(json, "last_updated_at");
    // Taken from the service as sent, not derived from the updates' viewed flags. The is_muted
    // check after it keeps no value, but a wrong kind there still throws.
    summary.hasUnviewed = optionalStatusBool(json, "has_unviewed");
    (void)optionalStatusBool(json, "is_muted");
    return summary;
}

QList<StatusUpdate> StatusSummary::activeUpdates(const QDateTime &now) const
{
    return activeOf(updates, now);
}

int StatusSummary::viewedSegments(const QDateTime &now) const
{
    const QList<StatusUpdate> active = activeUpdates(now);
    return static_cast<int>(std::count_if(active.cbegin(), active.cend(), [](const StatusUpdate &u) { return u.viewed; }));
}

MyStatus MyStatus::fromJson(const QJsonObject &json, const QDateTime &now)
{
    MyStatus mine;
    mine.updates = updatesFrom(json, now);
    const QJsonValue last = json.value(QStringLiteral("last_updated_at"));
    // The time may be missing or null here, unlike in StatusSummary, but once present it must
    // parse. The total_views check below follows the same pattern and stores nothing.
    if (!last.isUndefined() && !last.isNull())
        mine.lastUpdated = requiredStatusTime(json, "last_updated_at");
    const QJsonValue views = json.value(QStringLiteral("total_views"));
    if (!views.isUndefined() && !views.isNull() && !Json::isInteger(views))
        failStatusKey("total_views", "an integer", views);
    return mine;
}

QList<StatusUpdate> MyStatus::activeUpdates(const QDateTime &now) const
{
    return activeOf(updates, now);
}

StatusComment StatusComment::fromJson(const QJsonObject &json)
{
    StatusComment comment;
    (void)requiredStatusInteger(json, "id");
    // The older of two spellings is not assumed: "statusId" is looked at only when "status_id" is
    // missing or null. A "status_id" of the wrong kind therefore throws even beside a good
    // "statusId".
    const QJsonValue statusId = json.value(QStringLiteral("status_id"));
    (void)requiredStatusInteger(json, statusId.isUndefined() || statusId.isNull() ? "statusId" : "status_id");
    comment.comment = requiredStatusText(json, "comment");
    const QJsonValue user = json.value(QStringLiteral("user"));
    // The one lenient field: anything but an object leaves the map empty.
    if (user.isObject())
        comment.user = user.toObject().toVariantMap();
    comment.createdAt = requiredStatusTime(json, "created_at");
    return comment;
}

StatusViewer StatusViewer::fromJson(const QJsonObject &json)
{
    StatusViewer viewer;
    (void)requiredStatusInteger(json, "user_id");
    viewer.userName = requiredStatusText(json, "user_name");
    viewer.userAvatar = textOrNull(json, "user_avatar");
    viewer.viewedAt = requiredStatusTime(json, "viewed_at");
    return viewer;
}

double statusTextFontSizeForLength(qsizetype length)
{
    if (length <= 0)
        return 42;
    // The clamp keeps longer texts at 18. For 350 units the share is 0.5 and the size 42 - 12 =
    // 30.
    const double share = std::clamp(static_cast<double>(length) / 700.0, 0.0, 1.0);
    return 42 - share * 24;
}

int statusTextFontSizeIntForLength(qsizetype length)
{
    return static_cast<int>(std::lround(statusTextFontSizeForLength(length)));
}

namespace StatusStory {

// The match is exact and case-sensitive, so "Image" is text, as is the empty string passed for a
// missing type.
StatusType typeFrom(const QString &text)
{
    if (text == u"image")
        return StatusType::image;
    if (text == u"video")
        return StatusType::video;
    if (text == u"audio")
        return StatusType::audio;
    return StatusType::text;
}

QString typeName(StatusType type)
{
    switch (type) {
    case StatusType::image:
        return QStringLiteral("image");
    case StatusType::video:
        return QStringLiteral("video");
    case StatusType::audio:
        return QStringLiteral("audio");
    case StatusType::text:
        // Leaves the switch for the shared return, so a value outside the enumerators is also
        // named "text".
        break;
    }
    return QStringLiteral("text");
}

std::optional<StatusSummary> fromReferencingMessage(const Message &message, const QString &title, const std::optional<QString> &avatarUrl,
                                                    const QDateTime &now)
{
    if (!message.referencedStatusId)
        return std::nullopt;
    // A message can carry the id without a StatusRef part; an empty one then stands in and each
    // field below takes its default.
    const StatusRef status = message.parts.find<StatusRef>() ? *message.parts.find<StatusRef>() : StatusRef{};
    const auto timeOf = [](const std::optional<QString> &text) { return text ? ChatDateTime::parse(*text) : std::nullopt; };
    const std::optional<ChatDateTime> expires = timeOf(status.expiresAt);
    const std::optional<ChatDateTime> created = timeOf(status.createdAt);
    StatusUpdate update;
    update.id = *message.referencedStatusId;
    update.type = typeFrom(status.type.value_or(QString()));
    update.text = status.text.value_or(QString());
    update.mediaUrl = status.mediaUrl;
    update.thumbnailUrl = status.thumbnailUrl;
    // An unusable expiry counts from `now`, not from the creation time, so the story is active
    // when it is built.
    update.expiresAt = expires && expires->isValid() ? expires->dateTime : now.addSecs(kStatusLifetimeSecs);
    StatusSummary summary;
    summary.userId = status.userId.value_or(0);
    summary.userName = title;
    summary.userAvatar = avatarUrl;
    summary.updates = {update};
    summary.lastUpdated = created && created->isValid() ? created->dateTime : now;
    return summary;
}

} // namespace StatusStory

/*
 * Turns the JSON of the call history into records. CallLog::fromJson is the entry point and builds
 * the nested CallUser and CallGroup through their own fromJson, passing on the resolver for avatar
 * addresses. Bad data raises an exception that is not caught here, so a faulty nested object fails
 * the whole log.
 */
#include "features/calls/call_records.h"

#include "core/json/json_reader.h"
#include "features/calls/call_duration_format.h"

namespace {

// Blank texts are passed over: an `avatar_url` of "  " lets `avatar` be used. The text found is
// returned untrimmed.
std::optional<QString> firstCallAvatarText(const QJsonObject &json, std::initializer_list<QString> keys)
{
    for (const QString &key : keys)
        if (const std::optional<QString> text = Json::asText(json.value(key)); text && !text->trimmed().isEmpty())
            return text;
    return std::nullopt;
}

// An absent or null time gives an invalid QDateTime, or throws if `required`; a value that is
// present must be valid either way.
QDateTime callLogTime(const QJsonObject &json, const QString &key, bool required)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull()) {
        if (required)
            throw JsonFormatException(QStringLiteral("\"%1\" is missing").arg(key));
        return {};
    }
    const QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (!value.isString() || !time.isValid())
        throw JsonFormatException(QStringLiteral("\"%1\" is not an ISO 8601 time").arg(key));
    // Stored in UTC whatever the offset: 10:00+02:00 becomes 08:00.
    return time.toUTC();
}

qint64 callRecordId(const QJsonObject &json)
{
    const std::optional<qint64> id = Json::requireInteger(json, QStringLiteral("id"));
    if (!id)
        throw JsonFormatException(QStringLiteral("\"id\" is missing"));
    return *id;
}

} // namespace

CallUser CallUser::fromJson(const QJsonObject &json, const StorageUrlResolver &urls)
{
    CallUser user;
    user.id = callRecordId(json);
    user.name = Json::requireText(json, QStringLiteral("name")).value_or(QStringLiteral("Unknown"));
    user.phone = Json::requireText(json, QStringLiteral("phone"));
    user.avatarUrl = urls.resolveAvatar(firstCallAvatarText(json, {QStringLiteral("avatar_url"), QStringLiteral("avatar"), QStringLiteral("avatar_path")}));
    return user;
}

// The id must be present but is not kept in the record.
CallGroup CallGroup::fromJson(const QJsonObject &json, const StorageUrlResolver &urls)
{
    (void)callRecordId(json);
    CallGroup group;
    group.name = Json::requireText(json, QStringLiteral("name")).value_or(QStringLiteral("Group call"));
    group.avatarUrl = urls.resolveAvatar(firstCallAvatarText(json, {QStringLiteral("avatar_url"), QStringLiteral("avatar")}));
    return group;
}

CallLog CallLog::fromJson(const QJsonObject &json, const StorageUrlResolver &urls)
{
    (void)callRecordId(json);
    CallLog log;
    log.type = Json::requireText(json, QStringLiteral("type")).value_or(QStringLiteral("voice"));
    log.duration = parseCallDurationSeconds(json.value(QStringLiteral("duration")));
    log.isMissed = Json::requireBool(json, QStringLiteral("is_missed")).value_or(false);
    log.isOutgoing = Json::requireBool(json, QStringLiteral("is_outgoing")).value_or(false);
    log.groupId = Json::requireInteger(json, QStringLiteral("group_id"));
    // Both objects are optional; a log may carry either, both or neither.
    if (const std::optional<QJsonObject> other = Json::requireObject(json, QStringLiteral("other_user")))
        log.otherUser = CallUser::fromJson(*other, urls);
    if (const std::optional<QJsonObject> group = Json::requireObject(json, QStringLiteral("group")))
        log.group = CallGroup::fromJson(*group, urls);
    // Only the creation time is required and kept. The start and end times are merely checked:
    // missing ones pass, malformed ones throw.
    log.createdAt = callLogTime(json, QStringLiteral("created_at"), true);
    (void)callLogTime(json, QStringLiteral("started_at"), false);
    (void)callLogTime(json, QStringLiteral("ended_at"), false);
    return log;
}

QString CallLog::formattedDuration() const
{
    // An unknown duration is labelled like one of 0 seconds.
    return formatCallDurationLabel(duration.value_or(0));
}

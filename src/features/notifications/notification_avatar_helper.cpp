/*
 * Turns the avatar fields of a message into one address a picture can be fetched from.
 * avatarFromMessage() walks the candidate fields in a fixed order and passes them to
 * resolveAvatarUrl(), which completes relative storage paths with the origin taken from
 * API_BASE_URL. Nothing is cached here, so the configuration is read again for a relative path.
 */
#include "features/notifications/notification_avatar_helper.h"

#include "core/config/env_config.h"
#include "core/json/json_reader.h"
#include "utils/storage_url.h"

#include <QStringList>

std::optional<QString> NotificationAvatarHelper::storageOrigin(const EnvConfig &config)
{
    const QString base = config.find(QStringLiteral("API_BASE_URL")).value_or(QString()).trimmed();
    if (base.isEmpty())
        return std::nullopt;
    return storageOriginOf(base);
}

std::optional<QString> NotificationAvatarHelper::resolveAvatarUrl(const EnvConfig &config, const std::optional<QString> &raw)
{
    if (!raw)
        return std::nullopt;
    const QString text = raw->trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (text.startsWith(QStringLiteral("http://")) || text.startsWith(QStringLiteral("https://")))
        return text;
    const auto origin = storageOrigin(config);
    if (!origin)
        return std::nullopt;
    // One leading slash is dropped so that origin and path join with a single one.
    // "/storage/a.png" and "storage/a.png" both become /storage/a.png under the origin, and
    // "avatars/a.png" becomes /storage/avatars/a.png.
    QString path = text.startsWith(u'/') ? text.mid(1) : text;
    if (path.startsWith(QStringLiteral("storage/")))
        return *origin + u'/' + path;
    return *origin + QStringLiteral("/storage/") + path;
}

std::optional<QString> NotificationAvatarHelper::avatarFromMessage(const EnvConfig &config, const QJsonObject &message)
{
    // A field that is blank or cannot be resolved does not end the search; the next key is tried.
    const auto firstOf = [&config](const QJsonObject &object, const QStringList &keys) -> std::optional<QString> {
        for (const QString &key : keys) {
            if (auto resolved = resolveAvatarUrl(config, Json::toString(object.value(key))))
                return resolved;
        }
        return std::nullopt;
    };
    const QJsonValue sender = message.value(QStringLiteral("sender"));
    if (sender.isObject()) {
        if (auto url = firstOf(sender.toObject(), {QStringLiteral("avatar_url"), QStringLiteral("avatar_path"), QStringLiteral("avatar"), QStringLiteral("photo")}))
            return url;
    }
    // Reached also when a sender object is present but none of its fields resolved.
    if (auto url = firstOf(message, {QStringLiteral("sender_avatar_url"), QStringLiteral("sender_avatar"), QStringLiteral("sender_avatar_path"), QStringLiteral("avatar_url")}))
        return url;
    const QJsonValue other = message.value(QStringLiteral("other_user"));
    if (other.isObject())
        return firstOf(other.toObject(), {QStringLiteral("avatar_url"), QStringLiteral("avatar_path"), QStringLiteral("avatar")});
    return std::nullopt;
}

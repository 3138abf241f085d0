#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

class EnvConfig;

// Finds a sender's avatar address in a message and makes server storage paths absolute under
// the origin of the configured API_BASE_URL. Reading a relative path before the configuration
// was loaded throws ConfigException.
class NotificationAvatarHelper {
public:
    // An absolute http(s) address unchanged; any other non-blank text as a path under
    // "<origin>/storage/"; none for blank text or when no origin is configured.
    [[nodiscard]] static std::optional<QString> resolveAvatarUrl(const EnvConfig &config, const std::optional<QString> &raw);
    // The first avatar field of the message (sender, flat fields, other user) that resolves.
    [[nodiscard]] static std::optional<QString> avatarFromMessage(const EnvConfig &config, const QJsonObject &message);

private:
    [[nodiscard]] static std::optional<QString> storageOrigin(const EnvConfig &config);
};

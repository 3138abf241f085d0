#pragma once

#include "core/providers/provider_container.h"

#include <QString>

#include <optional>

class EnvConfig;

// The origin of an API base URL, where the service's files lie: a final "/" dropped, then a final
// "/api/v1" and a final "/api" (any case). "https://h/api/v1/" gives "https://h".
[[nodiscard]] QString storageOriginOf(const QString &apiBaseUrl);

// Turns the relative file paths the service returns (attachments, avatars, thumbnails) into
// absolute URLs under the origin of the API_BASE_URL of a configuration. Absolute http(s) URLs
// pass through trimmed; blank input gives none; without a configuration, or before it is loaded,
// the trimmed path is kept. A small value: the configuration must outlive it.
class StorageUrlResolver {
public:
    // Resolves nothing: paths are kept as they are (records read back from the message cache,
    // whose addresses were resolved when they were first read).
    StorageUrlResolver() = default;
    explicit StorageUrlResolver(const EnvConfig &config) : _config(&config) {}

    [[nodiscard]] std::optional<QString> resolve(const std::optional<QString> &path) const;
    // The same for avatar fields, which are more often absolute already.
    [[nodiscard]] std::optional<QString> resolveAvatar(const std::optional<QString> &url) const;

private:
    [[nodiscard]] QString configuredBase() const;

    const EnvConfig *_config = nullptr;
};

// The resolver of the container's configuration.
extern const Provider<StorageUrlResolver> storageUrlResolverProvider;

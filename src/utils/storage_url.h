#pragma once

#include <QString>

#include <optional>

// The origin of an API base URL, where the service's files lie: a final "/" dropped, then a final
// "/api/v1" and a final "/api" (any case). "https://h/api/v1/" gives "https://h".
[[nodiscard]] QString storageOriginOf(const QString &apiBaseUrl);

// Turns the relative file paths the service returns (attachments, avatars, thumbnails) into
// absolute URLs under the origin of the API_BASE_URL configured in the program's container
// (ProviderContainer::app()). Absolute http(s) URLs pass
// through trimmed; blank input gives none; without a configured base the trimmed path is kept.
[[nodiscard]] std::optional<QString> resolveStorageUrl(const std::optional<QString> &path);

// The same for avatar fields, which are more often absolute already.
[[nodiscard]] std::optional<QString> resolveAvatarUrl(const std::optional<QString> &url);

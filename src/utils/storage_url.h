#pragma once

#include <QString>

#include <optional>

// Turns the relative file paths the service returns (attachments, avatars, thumbnails) into
// absolute URLs under the origin of the configured API_BASE_URL. Absolute http(s) URLs pass
// through trimmed; blank input gives none; without a configured base the trimmed path is kept.
[[nodiscard]] std::optional<QString> resolveStorageUrl(const std::optional<QString> &path);

// The same for avatar fields, which are more often absolute already.
[[nodiscard]] std::optional<QString> resolveAvatarUrl(const std::optional<QString> &url);

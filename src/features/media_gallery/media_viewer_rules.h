#pragma once

#include "core/models/message_attachment_rules.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>

#include <optional>

// The decisions of the media viewer and its actions, kept apart from the widgets: what a page
// is, what the title bar says, how zoom steps and where the strip scrolls, and the names files
// are saved and shared under.
namespace MediaViewerRules {

// A video page: the flag, a "video/" type, or an address ending in a video extension (any case).
[[nodiscard]] bool isVideo(const MessageAttachment &attachment);
// What a page shows: `compressed_url`, else `url`.
[[nodiscard]] QString mediaSource(const MessageAttachment &attachment);
// What a strip tile shows: `thumbnail_url`, else `compressed_url`, else `url`.
[[nodiscard]] QString thumbnailSource(const MessageAttachment &attachment);

// "You" for one's own item, else the sender map's "name", else "Unknown".
[[nodiscard]] QString senderDisplayName(const GalleryMediaItem &item);
// The upper-cased first character of the display name, "?" for an empty one.
[[nodiscard]] QString senderInitial(const GalleryMediaItem &item);
// The sender map's "avatar_url", else its "avatar_path", as sent; empty when neither.
[[nodiscard]] QString senderAvatarUrl(const GalleryMediaItem &item);
// The date and time in local time, the time of day as the chat shows it: "3/3/2025 at 14:05"
// (or "at 2:05 PM" where the locale's clock has 12 hours).
[[nodiscard]] QString formatHeaderTimestamp(const QDateTime &time, const QLocale &locale = QLocale());

// ".jpg", ".png", ".gif", ".webp", ".mp4", ".mov" by the exact MIME type; ".bin" otherwise.
[[nodiscard]] QString extensionFor(const MessageAttachment &attachment);
// `original_name` cut to its last path component (either separator); when that leaves nothing,
// "." or "..", `prefix` + id + extension ("corvessa_" for downloads, "share_" for sharing).
[[nodiscard]] QString fileNameFor(const MessageAttachment &attachment, const QString &prefix);
// The text after the last "/" or "\".
[[nodiscard]] QString baseName(const QString &path);
// "Unknown" for none or 0, then B, KB, MB and from 1 GiB on GB, one decimal.
[[nodiscard]] QString formatFileSize(std::optional<qint64> bytes);
// The five lines of "Media info".
[[nodiscard]] QStringList mediaInfoLines(const GalleryMediaItem &item);

// The message's photos and videos (by their flags) in message order: "Download all" offers them
// when there are two or more.
[[nodiscard]] QList<MessageAttachment> albumAttachments(const Message &message);

// ---- Zoom and strip ----

inline constexpr double kMinZoomLevel = 1.0;
inline constexpr double kMaxZoomLevel = 4.0;
inline constexpr double kZoomStep = 0.5;
inline constexpr double kMinGestureScale = 0.5;
// The level after a zoom button: one step up or down within 1..4.
[[nodiscard]] double steppedZoom(double level, bool in);
// The level after a gesture left the surface at `scale`: unchanged unless it moved by more than
// 0.01, then `scale` within 1..4.
[[nodiscard]] double settledZoom(double level, double scale);

inline constexpr int kThumbnailSide = 56;
inline constexpr int kThumbnailGap = 6;
// The strip offset that centres tile `index`: index × 62 − visible / 2 + 28 within 0..max.
[[nodiscard]] int thumbnailScrollTarget(int index, int visibleWidth, int maxOffset);

} // namespace MediaViewerRules

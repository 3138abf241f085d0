#pragma once

#include "core/models/message.h"

#include <QColor>
#include <QList>
#include <QString>

#include <array>
#include <optional>

// One photo or video of a media viewer's album, with the message that carries it.
struct GalleryMediaItem {
    MessageAttachment attachment;
    Message message;
    bool isMine = false;
    friend bool operator==(const GalleryMediaItem &, const GalleryMediaItem &) = default;
};

// The decisions behind a message's attachment tiles (photos, videos, voice notes, documents):
// which tile an attachment gets, what a tile shows and says, which media make the album, and the
// name a download is saved under. Pure functions over the message records, so a bubble prepares
// its tiles once and paints from the result.
namespace MessageAttachmentRules {

// ---- Section ----

enum class TileKind { Audio, Image, Video, Document };
// Audio first, then image, then video; anything else is a document. `shared_as_document` keeps
// an image an image.
[[nodiscard]] TileKind tileKind(const MessageAttachment &attachment);
// A view-once message with at least one image, video or audio: placeholders replace its tiles.
[[nodiscard]] bool showsViewOncePlaceholder(const Message &message);
// What a picture tile shows or a player plays: `compressed_url` when present, else `url`.
[[nodiscard]] QString mediaSource(const MessageAttachment &attachment);
// The "Sending..." layer: the attachment is still compressing and the message is being sent
// ("sending" or "queued").
[[nodiscard]] bool showsSendingOverlay(const MessageAttachment &attachment, const Message &message);

// ---- Album ----

// The conversation's photos and videos in order, leaving out view-once messages and messages
// deleted for everyone or for the user. Empty without a conversation list.
[[nodiscard]] QList<GalleryMediaItem> galleryMediaItems(const QList<Message> *conversation, qint64 currentUserId);
struct GalleryOpening {
    QList<GalleryMediaItem> items;
    int startIndex = 0;
};
// The album a tapped photo or video opens: the conversation's, else the message's own media,
// else the tapped attachment alone; it starts at the tapped attachment's id, else at 0.
[[nodiscard]] GalleryOpening galleryOpening(const QList<GalleryMediaItem> &album, const Message &message, const MessageAttachment &tapped,
                                            bool isMine);

// ---- Voice player ----

inline constexpr int kWaveformBars = 25;
// The fixed bar heights in px: (i mod 7) × 1.5 + 3 + (i mod 3) × 0.8.
[[nodiscard]] const std::array<double, kWaveformBars> &waveformHeights();
// Position ÷ duration, 0 while the duration is below 1 ms.
[[nodiscard]] double playbackProgress(qint64 positionMs, qint64 durationMs);
// Bar i is played once the progress reaches i ÷ 25 (bar 0 always is).
[[nodiscard]] bool barPlayed(int bar, double progress);
// A played bar's height while playing, pulsing with the animation value `pulse` (0..1),
// clamped to 3..20 px.
[[nodiscard]] double pulsedBarHeight(int bar, double pulse);
// The position a tap at `x` on a strip of `width` seeks to, within [0, durationMs]; none while the
// duration is unknown or the tap's place is no number.
[[nodiscard]] std::optional<qint64> waveformSeekTarget(qint64 durationMs, double x, double width);
// "mm:ss" of the minutes and seconds within the hour (1 h 2 min 3 s reads 02:03).
[[nodiscard]] QString formatDuration(qint64 ms);

// ---- Document tile ----

enum class DocumentType { Pdf, Text, Sheet, Other };
// `original_name`, else the last "/" segment of `url` cut at its first "?".
[[nodiscard]] QString documentNameSource(const MessageAttachment &attachment);
// "." and the last "."-part in lower case, when the name has a dot; none otherwise.
[[nodiscard]] std::optional<QString> documentExtension(const MessageAttachment &attachment);
// The name shortened to 30 characters: the stem cut to leave room for "..." and the extension,
// or the first 27 characters and "..." when there is no extension (or it is too long to keep).
[[nodiscard]] QString documentDisplayName(const MessageAttachment &attachment);
[[nodiscard]] bool isPdf(const MessageAttachment &attachment);
// The first row that matches: PDF, text document, spreadsheet, anything else.
[[nodiscard]] DocumentType documentType(const MessageAttachment &attachment);
[[nodiscard]] QColor documentTypeColor(DocumentType type);
// "1023 B", "1.5 KB", "1.0 MB".
[[nodiscard]] QString formatFileSize(qint64 bytes);
// Page count (of a saved PDF's preview), size and type joined by " · ", or "File".
[[nodiscard]] QString documentSubtitle(const MessageAttachment &attachment, std::optional<int> pdfPageCount);

// ---- Downloads ----

// ".jpg" for an image, ".mp4" for a video, ".m4a" for audio, "" for anything else.
[[nodiscard]] QString extensionForAttachment(const MessageAttachment &attachment);
// The file name a download is saved under: the name source reduced to its last path component
// (by either separator), so a download never leaves its folder; a name that reduces to nothing,
// "." or ".." becomes "corvessa_" + id + the kind's extension.
[[nodiscard]] QString downloadFileName(const MessageAttachment &attachment);

} // namespace MessageAttachmentRules

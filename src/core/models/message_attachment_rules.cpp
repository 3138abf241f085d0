/*
 * Turns message and attachment records into what a chat bubble or media viewer shows: tile kinds,
 * album contents, waveform figures, document labels and download names. No state is kept between
 * calls except the waveform table, which is built once and then only read. Document names start
 * from documentNameSource: the extension, the shortened name, the subtitle and the download name
 * derive from it, so a change there reaches them all. The list made by galleryMediaItems is meant
 * for galleryOpening, which picks the item to start at.
 */
#include "core/models/message_attachment_rules.h"

#include "utils/text_cap.h"

#include <algorithm>
#include <cmath>

namespace MessageAttachmentRules {

namespace {

constexpr int kShownNameMax = 30;
// The three dots bring a cut name back to the limit: 27 + 3 = 30.
constexpr int kShownNameKept = 27;

QString lastPathComponent(const QString &path)
{
    // lastIndexOf gives -1 for an absent separator, so the later of the two wins; with neither,
    // mid(0) returns the whole text. A path ending in a separator gives an empty name, which
    // downloadFileName replaces.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

} // namespace

// ---- Section ----

TileKind tileKind(const MessageAttachment &attachment)
{
    if (attachment.isAudio)
        return TileKind::Audio;
    if (attachment.isImage)
        return TileKind::Image;
    if (attachment.isVideo)
        return TileKind::Video;
    return TileKind::Document;
}

bool showsViewOncePlaceholder(const Message &message)
{
    return message.isViewOnce
        && std::any_of(message.attachments.begin(), message.attachments.end(),
                       [](const MessageAttachment &a) { return a.isImage || a.isVideo || a.isAudio; });
}

QString mediaSource(const MessageAttachment &attachment)
{
    // An empty compressed url counts as absent, so the original is used.
    return attachment.compressedUrl && !attachment.compressedUrl->isEmpty() ? *attachment.compressedUrl : attachment.url;
}

bool showsSendingOverlay(const MessageAttachment &attachment, const Message &message)
{
    return attachment.isCompressing() && isWaitingToSend(message.sendState);
}

// ---- Album ----

QList<GalleryMediaItem> galleryMediaItems(const QList<Message> *conversation, qint64 currentUserId)
{
    QList<GalleryMediaItem> items;
    if (!conversation)
        return items;
    for (const Message &message : *conversation) {
        if (message.isViewOnce || message.isDeleted || message.deletedForMe)
            continue;
        // Each photo or video becomes its own item with the whole message beside it, so a message
        // with three photos adds three neighbouring items.
        for (const MessageAttachment &attachment : message.attachments)
            if (attachment.isImage || attachment.isVideo)
                items.append({attachment, message, message.senderId == currentUserId});
    }
    return items;
}

GalleryOpening galleryOpening(const QList<GalleryMediaItem> &album, const Message &message, const MessageAttachment &tapped, bool isMine)
{
    GalleryOpening opening{album, 0};
    // The fallback runs only for an empty album. A filled album that lacks the tapped attachment
    // is kept as it is and opens at its first item.
    if (opening.items.isEmpty())
        for (const MessageAttachment &attachment : message.attachments)
            if (attachment.isImage || attachment.isVideo)
                opening.items.append({attachment, message, isMine});
    if (opening.items.isEmpty()) {
        // Adding the tapped attachment, whatever its kind, means the list is never returned empty
        // and startIndex points at a real item.
        opening.items.append({tapped, message, isMine});
        return opening;
    }
    const auto found = std::find_if(opening.items.begin(), opening.items.end(),
                                    [&tapped](const GalleryMediaItem &item) { return item.attachment.id == tapped.id; });
    opening.startIndex = found == opening.items.end() ? 0 : static_cast<int>(found - opening.items.begin());
    return opening;
}

// ---- Voice player ----

const std::array<double, kWaveformBars> &waveformHeights()
{
    // A function-local static is filled on the first call, once even with several threads, so the
    // returned reference stays valid for later calls.
    static const std::array<double, kWaveformBars> heights = [] {
        std::array<double, kWaveformBars> h{};
        // Heights run from 3 px (bar 0) to 13.6 px: bar 20 has 20 % 7 = 6 and 20 % 3 = 2, so 9 + 3
        // + 1.6.
        for (int i = 0; i < kWaveformBars; ++i)
            h[i] = (i % 7) * 1.5 + 3 + (i % 3) * 0.8;
        return h;
    }();
    return heights;
}

double playbackProgress(qint64 positionMs, qint64 durationMs)
{
    if (durationMs < 1)
        return 0;
    // The result isn't clamped, so a position past the duration gives more than 1.
    return static_cast<double>(positionMs) / static_cast<double>(durationMs);
}

bool barPlayed(int bar, double progress)
{
    // At progress 0.5 bars 0 to 12 count as played, since 12 / 25 = 0.48 and 13 / 25 = 0.52.
    return progress >= static_cast<double>(bar) / kWaveformBars;
}

double pulsedBarHeight(int bar, double pulse)
{
    // at() throws std::out_of_range for a bar outside 0 to 24.
    const double base = waveformHeights().at(bar);
    // Neighbouring bars swell by different amounts: at pulse 1, a bar % 3 of 0, 1 or 2 grows by
    // 20%, 13.3% or 6.7%. Bar 6 goes from 12 to 14.4 px.
    return std::clamp(base * (1 + pulse * 0.2 * (1 - (bar % 3) / 3.0)), 3.0, 20.0);
}

std::optional<qint64> waveformSeekTarget(qint64 durationMs, double x, double width)
{
    // Ruling out a zero width avoids a division by zero. A tap beyond either end still seeks, as
    // the clamp below moves it to the start or the end.
    if (durationMs <= 0 || width <= 0)
        return std::nullopt;
    const double fraction = x / width;
    // A position that is no number (an infinite strip, a tap at an infinite x) seeks nowhere.
    if (std::isnan(fraction))
        return std::nullopt;
    // A double holds 53 bits: a long duration times 1.0 can round past the end, which the
    // player would refuse.
    return std::min(std::llround(static_cast<double>(durationMs) * std::clamp(fraction, 0.0, 1.0)), durationMs);
}

QString formatDuration(qint64 ms)
{
    // Seconds are cut, not rounded, so 59999 ms reads 00:59; a negative time reads 00:00.
    const qint64 seconds = std::max<qint64>(0, ms / 1000);
    return QStringLiteral("%1:%2").arg((seconds / 60) % 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// ---- Document tile ----

QString documentNameSource(const MessageAttachment &attachment)
{
    if (attachment.originalName)
        return *attachment.originalName;
    const QString segment = attachment.url.section(u'/', -1);
    return segment.section(u'?', 0, 0);
}

std::optional<QString> documentExtension(const MessageAttachment &attachment)
{
    // Only the last part counts, so "archive.tar.gz" gives ".gz". A name ending in a dot gives
    // just ".", which documentSubtitle treats as no extension.
    const QStringList parts = documentNameSource(attachment).split(u'.');
    if (parts.size() < 2)
        return std::nullopt;
    return QStringLiteral(".") + parts.last().toLower();
}

QString documentDisplayName(const MessageAttachment &attachment)
{
    const QString name = documentNameSource(attachment);
    if (name.size() <= kShownNameMax)
        return name;
    const std::optional<QString> extension = documentExtension(attachment);
    if (extension) {
        // For a 40-character name ending in ".pdf", 27 - 4 leaves 23 for the stem, and 23 + 3 + 4
        // makes 30.
        const qsizetype keep = kShownNameKept - extension->size();
        const qsizetype stemLength = name.size() - extension->size();
        // An extension longer than the room leaves no stem to keep: cut as if it had none.
        if (keep > 0) {
            if (stemLength <= keep)
                return name;
            // The ending is taken from the name itself, because documentExtension lower-cases it
            // and the shown name should keep its capitals.
            return capDisplayText(name, keep) + QStringLiteral("...") + name.right(extension->size());
        }
    }
    return capDisplayText(name, kShownNameKept) + QStringLiteral("...");
}

bool isPdf(const MessageAttachment &attachment)
{
    if (attachment.mimeType.toLower().contains(QStringLiteral("pdf")))
        return true;
    return attachment.originalName.value_or(attachment.url).toLower().endsWith(QStringLiteral(".pdf"));
}

DocumentType documentType(const MessageAttachment &attachment)
{
    const QString mime = attachment.mimeType.toLower();
    // The shortened name is enough for the suffix tests, because shortening keeps an extension
    // that fits at the end.
    const QString name = documentDisplayName(attachment).toLower();
    const auto endsWith = [&name](const char *suffix) { return name.endsWith(QLatin1String(suffix)); };
    if (mime.contains(QStringLiteral("pdf")) || endsWith(".pdf"))
        return DocumentType::Pdf;
    if (mime.contains(QStringLiteral("word")) || mime.contains(QStringLiteral("doc")) || endsWith(".doc") || endsWith(".docx"))
        return DocumentType::Text;
    if (mime.contains(QStringLiteral("sheet")) || mime.contains(QStringLiteral("excel")) || endsWith(".xls") || endsWith(".xlsx"))
        return DocumentType::Sheet;
    return DocumentType::Other;
}

QColor documentTypeColor(DocumentType type)
{
    // Colours are 0xAARRGGBB, with FF for opaque. Other leaves the switch and takes the final
    // return.
    switch (type) {
    case DocumentType::Pdf:
        return QColor::fromRgba(0xFFD32F2F);
    case DocumentType::Text:
        return QColor::fromRgba(0xFF1976D2);
    case DocumentType::Sheet:
        return QColor::fromRgba(0xFF388E3C);
    case DocumentType::Other:
        break;
    }
    return QColor::fromRgba(0xFF008069);
}

QString formatFileSize(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1024 * 1024)
        return QString::number(static_cast<double>(bytes) / 1024, 'f', 1) + QStringLiteral(" KB");
    return QString::number(static_cast<double>(bytes) / (1024 * 1024), 'f', 1) + QStringLiteral(" MB");
}

QString documentSubtitle(const MessageAttachment &attachment, std::optional<int> pdfPageCount)
{
    QStringList parts;
    if (pdfPageCount && isPdf(attachment))
        parts.append(QString::number(*pdfPageCount) + (*pdfPageCount == 1 ? QStringLiteral(" page") : QStringLiteral(" pages")));
    // The original size wins when both are known; without either, the size is left out.
    if (const std::optional<qint64> size = attachment.originalSize ? attachment.originalSize : attachment.compressedSize)
        parts.append(formatFileSize(*size));
    // mid(1) drops the dot. When nothing is left, the end of the mime type stands in:
    // "application/zip" shows as "zip".
    const QString extension = documentExtension(attachment).value_or(QString()).mid(1);
    if (!extension.isEmpty())
        parts.append(extension);
    else if (!attachment.mimeType.isEmpty())
        parts.append(attachment.mimeType.section(u'/', -1));
    return parts.isEmpty() ? QStringLiteral("File") : parts.join(QStringLiteral(" · "));
}

// ---- Downloads ----

QString extensionForAttachment(const MessageAttachment &attachment)
{
    if (attachment.isImage)
        return QStringLiteral(".jpg");
    if (attachment.isVideo)
        return QStringLiteral(".mp4");
    if (attachment.isAudio)
        return QStringLiteral(".m4a");
    return {};
}

QString downloadFileName(const MessageAttachment &attachment)
{
    // Trimming comes after the cut, so a last component of blanks becomes empty and takes the
    // fallback name below.
    const QString name = lastPathComponent(documentNameSource(attachment)).trimmed();
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return QStringLiteral("corvessa_") + QString::number(attachment.id) + extensionForAttachment(attachment);
    return name;
}

} // namespace MessageAttachmentRules

/*
 * Turns attachments, gallery items and sizes into the strings and numbers the viewer shows,
 * without keeping state between calls. The larger results are put together from the smaller ones:
 * the initial comes from the display name, a saved name from baseName and extensionFor, and the
 * info lines from isVideo, formatFileSize and formatHeaderTimestamp. A change to one of those
 * helpers therefore shows in several places. The zoom and strip functions take the current values
 * as arguments and return the new ones clamped, leaving it to the caller to store them.
 */
#include "features/media_gallery/media_viewer_rules.h"

#include "core/json/json_reader.h"
#include "utils/clock_time.h"

#include <algorithm>
#include <cmath>

namespace MediaViewerRules {

bool isVideo(const MessageAttachment &attachment)
{
    if (attachment.isVideo || attachment.mimeType.toLower().startsWith(QLatin1String("video/")))
        return true;
    // The address is the last resort, for an attachment whose flag and type both fail to mark it
    // as a video.
    const QString url = attachment.url.toLower();
    for (const char *ending : {".mp4", ".mov", ".avi", ".mkv", ".webm"})
        if (url.endsWith(QLatin1String(ending)))
            return true;
    return false;
}

QString mediaSource(const MessageAttachment &attachment)
{
    return attachment.compressedUrl.value_or(attachment.url);
}

QString thumbnailSource(const MessageAttachment &attachment)
{
    return attachment.thumbnailUrl.value_or(attachment.compressedUrl.value_or(attachment.url));
}

QString senderDisplayName(const GalleryMediaItem &item)
{
    if (item.isMine)
        return QStringLiteral("You");
    if (!item.message.sender)
        return QStringLiteral("Unknown");
    return item.message.sender->name.value_or(QStringLiteral("Unknown"));
}

QString senderInitial(const GalleryMediaItem &item)
{
    const QString name = senderDisplayName(item);
    // A sender whose name is present but empty still gets here with an empty string, because
    // value_or replaces only a missing name.
    return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
}

QString senderAvatarUrl(const GalleryMediaItem &item)
{
    return item.message.sender ? item.message.sender->avatarUrl.value_or(QString()) : QString();
}

QString formatHeaderTimestamp(const QDateTime &time, const QLocale &locale)
{
    // The conversion comes before the date is read, since the day can change with the zone: 23:30
    // UTC on 3 March is already 4 March at UTC+1.
    const QDateTime local = time.toLocalTime();
    // The date is month first and unpadded in every locale; only the time of day follows `locale`.
    return QStringLiteral("%1/%2/%3 at ").arg(local.date().month()).arg(local.date().day()).arg(local.date().year()) +
           ClockTime::hourAndMinute(local.time(), locale);
}

QString extensionFor(const MessageAttachment &attachment)
{
    static const QHash<QString, QString> extensions{
        {QStringLiteral("image/jpeg"), QStringLiteral(".jpg")}, {QStringLiteral("image/png"), QStringLiteral(".png")},
        {QStringLiteral("image/gif"), QStringLiteral(".gif")},  {QStringLiteral("image/webp"), QStringLiteral(".webp")},
        {QStringLiteral("video/mp4"), QStringLiteral(".mp4")},  {QStringLiteral("video/quicktime"), QStringLiteral(".mov")}};
    // The lookup compares the whole type, case included, so "IMAGE/PNG" or a type with parameters
    // gets ".bin".
    return extensions.value(attachment.mimeType, QStringLiteral(".bin"));
}

QString baseName(const QString &path)
{
    // lastIndexOf gives -1 for a missing separator, so with neither present the cut starts at 0
    // and keeps the whole text. For "a/b\c.png" the positions are 1 and 3, and the text from 4 on
    // is "c.png".
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

QString fileNameFor(const MessageAttachment &attachment, const QString &prefix)
{
    const QString given = attachment.originalName.value_or(QString());
    // Only the last component is kept, so a name such as "../x/a.jpg" becomes "a.jpg" and cannot
    // lead into another folder.
    const QString name = given.trimmed().isEmpty() ? QString() : baseName(given);
    // "photos/" leaves nothing after the separator, so id 7 of type "image/png" with prefix
    // "share_" becomes "share_7.png". Trimming serves the test only; a usable name is returned
    // with its spaces.
    if (name.trimmed().isEmpty() || name == u"." || name == u"..")
        return prefix + QString::number(attachment.id) + extensionFor(attachment);
    return name;
}

QString formatFileSize(std::optional<qint64> bytes)
{
    if (!bytes || *bytes == 0)
        return QStringLiteral("Unknown");
    const qint64 n = *bytes;
    constexpr qint64 kKiB = 1024;
    constexpr qint64 kMiB = kKiB * 1024;
    constexpr qint64 kGiB = kMiB * 1024;
    if (n < kKiB)
        return QString::number(n) + QStringLiteral(" B");
    // The units are powers of 1024, so 1536 bytes give "1.5 KB".
    if (n < kMiB)
        return QString::number(static_cast<double>(n) / kKiB, 'f', 1) + QStringLiteral(" KB");
    // Sizes from 1 GiB are taken out here, which leaves the last line the range from 1 MiB up to 1
    // GiB.
    if (n >= kGiB)
        return QString::number(static_cast<double>(n) / kGiB, 'f', 1) + QStringLiteral(" GB");
    return QString::number(static_cast<double>(n) / kMiB, 'f', 1) + QStringLiteral(" MB");
}

QStringList mediaInfoLines(const GalleryMediaItem &item)
{
    const MessageAttachment &a = item.attachment;
    QString from = QStringLiteral("Unknown");
    // These are the same choices in the same order as in senderDisplayName, so the two need to
    // change together.
    if (item.isMine)
        from = QStringLiteral("You");
    else if (item.message.sender)
        from = item.message.sender->name.value_or(from);
    return {QStringLiteral("Name: ") + a.originalName.value_or(QStringLiteral("Unknown")),
            QStringLiteral("Type: ") + (isVideo(a) ? QStringLiteral("Video") : QStringLiteral("Image")),
            QStringLiteral("Size: ") + formatFileSize(a.compressedSize ? a.compressedSize : a.originalSize),
            QStringLiteral("Sent: ") + formatHeaderTimestamp(item.message.createdAt.dateTime),
            QStringLiteral("From: ") + from};
}

QList<MessageAttachment> albumAttachments(const Message &message)
{
    QList<MessageAttachment> album;
    // Only the flags count here, unlike in isVideo: a file known as a video just by its type or
    // address stays out of the album.
    for (const MessageAttachment &a : message.attachments)
        if (a.isImage || a.isVideo)
            album.append(a);
    return album;
}

double steppedZoom(double level, bool in)
{
    // A step that would pass a limit stops on it: 3.8 plus 0.5 gives 4.0, and a step down from 1.0
    // stays at 1.0.
    return std::clamp(level + (in ? kZoomStep : -kZoomStep), kMinZoomLevel, kMaxZoomLevel);
}

double settledZoom(double level, double scale)
{
    // The tolerance keeps tiny drifts from replacing the level: at level 2.0 a scale of 2.005
    // leaves 2.0, while a scale of 0.6 settles at 1.0.
    if (std::abs(scale - level) <= 0.01)
        return level;
    return std::clamp(scale, kMinZoomLevel, kMaxZoomLevel);
}

int thumbnailScrollTarget(int index, int visibleWidth, int maxOffset)
{
    // The tile's left edge plus half its side is its centre, and half the visible width is taken
    // off to bring that to the middle. Tile 10 in a 400 wide strip gives 620 - 200 + 28 = 448;
    // tile 0 gives -172, which becomes 0.
    const int target = index * (kThumbnailSide + kThumbnailGap) - visibleWidth / 2 + kThumbnailSide / 2;
    // The inner max keeps the upper bound from falling below 0, because std::clamp is undefined
    // when its bounds are reversed.
    return std::clamp(target, 0, std::max(0, maxOffset));
}

} // namespace MediaViewerRules

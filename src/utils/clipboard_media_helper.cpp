/*
 * Turns the clipboard's content into a list of local file paths that can be attached.
 * readMediaFiles tries a picture first, encodes it as PNG and has the folder store it; if that
 * yields nothing or fails, it filters the copied URLs by existence and file ending. The ending
 * tests are shared with other callers and look at the name only, not at the content.
 */
#include "utils/clipboard_media_helper.h"

#include "core/async/exceptions.h"
#include "core/logging/log_categories.h"

#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

namespace ClipboardMediaHelper {

namespace {

bool endsWithAny(const QString &path, std::initializer_list<const char *> endings)
{
    for (const char *ending : endings)
        if (path.endsWith(QLatin1String(ending), Qt::CaseInsensitive))
            return true;
    return false;
}

QStringList pastedPicture(const QMimeData &mime, const ClipboardPictureFolder &folder)
{
    // An empty list means there is no usable picture, while a failure to encode or write throws;
    // the caller moves on to the files in both cases.
    if (!mime.hasImage())
        return {};
    const QImage picture = qvariant_cast<QImage>(mime.imageData());
    if (picture.isNull())
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG"))
        throw CorvessaException(QStringLiteral("cannot encode the picture"));
    if (png.isEmpty())
        return {};
    return {folder.write(png, QStringLiteral(".png"))};
}

QStringList copiedMediaFiles(const QMimeData &mime)
{
    QStringList files;
    for (const QUrl &url : mime.urls()) {
        const QString path = url.toLocalFile();
        // toLocalFile is empty for a URL that is not a local file, and isFile rules out a folder
        // that happens to be named like "trip.png".
        if (!path.isEmpty() && QFileInfo(path).isFile() && (isImagePath(path) || isVideoPath(path)))
            files.append(path);
    }
    return files;
}

} // namespace

QStringList readMediaFiles(const ClipboardPictureFolder &folder)
{
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    if (!mime)
        return {};
    try {
        if (QStringList picture = pastedPicture(*mime, folder); !picture.isEmpty())
            return picture;
    } catch (const CorvessaException &e) {
        // The exception ends here on purpose of the flow: the copied files below are still tried.
        qCDebug(lcMedia).noquote() << QStringLiteral("Clipboard image read failed: ") + e.message();
    }
    return copiedMediaFiles(*mime);
}

bool isImagePath(const QString &path)
{
    return endsWithAny(path, {".jpg", ".jpeg", ".png", ".gif", ".webp", ".bmp", ".heic", ".heif"});
}

bool isVideoPath(const QString &path)
{
    return endsWithAny(path, {".mp4", ".mov", ".avi", ".mkv", ".webm", ".m4v"});
}

} // namespace ClipboardMediaHelper

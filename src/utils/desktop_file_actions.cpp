/*
 * Carries out the desktop's file actions: showing a file in the file manager, finding a free name
 * for a download, and putting a network picture on the clipboard. The two actions that wait are
 * coroutines that answer with a bool and log a CorvessaException instead of passing it on. The
 * copy action runs in a fixed order of download, decode, save and publish, so the clipboard
 * changes only after all earlier steps succeeded.
 */
#include "utils/desktop_file_actions.h"

#include "core/async/exceptions.h"
#include "core/logging/log_categories.h"
#include "platform/files/file_manager.h"
#include "platform/files/url_opener.h"
#include "utils/platform_file_providers.h"

#include <QClipboard>
#include <QCoroNetworkReply>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMetaEnum>
#include <QMimeData>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {

// What failed, without the URL: a signed link's query must not reach the log.
QString describeReplyFailure(const QNetworkReply &reply)
{
    // The status exists only if an HTTP answer arrived. Otherwise the name of the network error is
    // used, for example "HostNotFoundError".
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        return QStringLiteral("HTTP %1").arg(status.toInt());
    return QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply.error()));
}

// Finishes for failed requests as well, so the caller must check error(). The caller also takes
// over the reply and has to dispose of it.
QCoro::Task<QNetworkReply *> fetch(QNetworkAccessManager &network, QUrl url)
{
    QNetworkReply *reply = network.get(QNetworkRequest(url));
    co_await qCoro(reply).waitForFinished();
    co_return reply;
}

} // namespace

DesktopFileActions::DesktopFileActions(FileManager &fileManager, UrlOpener &urlOpener, ClipboardPictureFolder pictures)
    : _fileManager(fileManager), _urlOpener(urlOpener), _pictures(std::move(pictures)), _network(std::make_unique<QNetworkAccessManager>())
{
}

DesktopFileActions::~DesktopFileActions() = default;

QCoro::Task<bool> DesktopFileActions::revealInFileManager(QString path)
{
    const QFileInfo file(path);
    // A missing file is answered at once; neither the file manager nor its folder is opened.
    if (!file.exists())
        co_return false;
    try {
        co_await _fileManager.showItem(QUrl::fromLocalFile(file.absoluteFilePath()));
        co_return true;
    } catch (const CorvessaException &e) {
        qCDebug(lcMedia).noquote() << QStringLiteral("revealInFileManager failed: ") + e.message();
    }
    // Reached only when the file manager call threw: opens the containing folder, without the file
    // being pointed out.
    co_return _urlOpener.openUrl(QUrl::fromLocalFile(file.absolutePath()));
}

QString DesktopFileActions::uniqueDownloadPath(const QString &path)
{
    const QFileInfo original(path);
    // exists() follows links, so a link with a missing target looks free; isSymLink catches it.
    // The path is only checked, not reserved, so another program may still take it.
    if (!original.exists() && !original.isSymLink())
        return path;
    const QString folder = original.path();
    const QString name = original.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // Only a dot after the first character starts an extension: "a.tar.gz" becomes "a.tar (1).gz",
    // and ".profile" becomes ".profile (1)".
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    const auto candidate = [&](const QString &suffix) { return folder + u'/' + base + QStringLiteral(" (") + suffix + u')' + extension; };
    for (int n = 1; n <= 999; ++n) {
        const QString next = candidate(QString::number(n));
        const QFileInfo info(next);
        if (!info.exists() && !info.isSymLink())
            return next;
    }
    // With all 999 numbers taken, the current time in milliseconds serves as the suffix.
    return candidate(QString::number(QDateTime::currentMSecsSinceEpoch()));
}

QString DesktopFileActions::guessImageExtension(const QString &url, const std::optional<QString> &contentType)
{
    // The declared type comes first and the URL's ending is used only if the type names no known
    // format.
    const QString type = contentType.value_or(QString()).toLower();
    if (type.contains(QLatin1String("png")))
        return QStringLiteral(".png");
    if (type.contains(QLatin1String("webp")))
        return QStringLiteral(".webp");
    if (type.contains(QLatin1String("gif")))
        return QStringLiteral(".gif");
    if (type.contains(QLatin1String("jpeg")) || type.contains(QLatin1String("jpg")))
        return QStringLiteral(".jpg");
    QString lower = url.toLower();
    // Cuts the query off so that the ending can be seen: "photo.JPEG?w=200" becomes "photo.jpeg"
    // and gives ".jpg".
    if (const qsizetype query = lower.indexOf(u'?'); query >= 0)
        lower.truncate(query);
    for (const char *ending : {".png", ".jpg", ".jpeg", ".webp", ".gif", ".bmp"}) {
        if (lower.endsWith(QLatin1String(ending)))
            return qstrcmp(ending, ".jpeg") == 0 ? QStringLiteral(".jpg") : QString::fromLatin1(ending);
    }
    return QStringLiteral(".png");
}

QCoro::Task<bool> DesktopFileActions::copyNetworkImageToClipboard(QString url)
{
    if (url.isEmpty())
        co_return false;
    try {
        // The deleter covers every way out, exceptions included. It uses deleteLater because the
        // coroutine may resume from the reply's own finished signal, where deleting it directly is
        // not allowed.
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(co_await fetch(*_network, QUrl(url)),
                                                                         [](QNetworkReply *r) { r->deleteLater(); });
        if (reply->error() != QNetworkReply::NoError)
            throw CorvessaException(describeReplyFailure(*reply));
        const QByteArray bytes = reply->readAll();
        if (bytes.isEmpty())
            co_return false;
        // Decoded before anything is saved, so an error page sent with a success status never
        // becomes a file.
        const QImage picture = QImage::fromData(bytes);
        if (picture.isNull())
            throw CorvessaException(QStringLiteral("the answer is not a picture"));
        const QVariant contentType = reply->header(QNetworkRequest::ContentTypeHeader);
        // The downloaded bytes are stored unchanged, not encoded again, so the file keeps its
        // original format and quality.
        const QString file = _pictures.write(bytes, guessImageExtension(url, contentType.isValid() ? std::optional(contentType.toString()) : std::nullopt));
        // One clipboard entry with both forms: an editor pastes the picture, a folder the file.
        auto *mime = new QMimeData;
        mime->setImageData(picture);
        mime->setUrls({QUrl::fromLocalFile(file)});
        // The clipboard takes ownership of the mime object, so it must not be deleted here.
        QGuiApplication::clipboard()->setMimeData(mime);
        co_return true;
    } catch (const CorvessaException &e) {
        qCDebug(lcMedia).noquote() << QStringLiteral("copyNetworkImageToClipboard failed: ") + e.message();
    }
    co_return false;
}

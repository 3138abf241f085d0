/*
 * Downloads a web file to a local path in one coroutine. The steps run as a series of gates: the
 * address is checked, the transfer awaited, the HTTP status and then the network error examined,
 * and only after that is the target file opened.
 */
#include "features/media_gallery/media_file_fetcher.h"

#include "core/async/exceptions.h"
#include "core/async/reply_end.h"

#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>

const Provider<MediaFileFetcher> mediaFileFetcherProvider("mediaFileFetcherProvider",
                                                          [](ProviderContainer &) { return std::make_unique<MediaFileFetcher>(); });

MediaFileFetcher::MediaFileFetcher() : _network(std::make_shared<QNetworkAccessManager>()) {}

MediaFileFetcher::~MediaFileFetcher() = default;

// Both strings are taken by value because the coroutine is suspended during the transfer, when the
// caller's own may be gone.
QCoro::Task<> MediaFileFetcher::download(QString url, QString path)
{
    const QUrl address(url);
    if (!address.isValid() || (address.scheme() != u"http" && address.scheme() != u"https"))
        throw CorvessaException(QStringLiteral("Not a web address"));
    // The manager lives on in this frame when the fetcher goes away mid-download.
    const std::shared_ptr<QNetworkAccessManager> network = _network;
    QNetworkRequest request(address);
    // Redirects are followed, except from https to plain http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // deleteLater() puts off the deletion until the event loop runs, as the reply may still be
    // emitting the signal that resumed this coroutine.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(network->get(request), [](QNetworkReply *r) { r->deleteLater(); });
    if (!co_await ReplyEnd(reply.get())) {
        (void)reply.release();
        // The pointer was given up without running its deleter, so this frame no longer touches
        // the reply.
        throw CorvessaException(QStringLiteral("The download was cancelled"));
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Tested before error() so that a missing file reads "HTTP 404" and not Qt's name for it.
    // Without an HTTP answer the status is invalid and the next check reports the cause.
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
        throw CorvessaException(QStringLiteral("HTTP %1").arg(status.toInt()));
    // Uses the enum's key name, since Qt's own error string can contain the address.
    if (reply->error() != QNetworkReply::NoError)
        throw CorvessaException(QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error())));
    QSaveFile file(path);
    // QSaveFile writes to a temporary file that commit() renames to the target; a failure before
    // that leaves an existing file untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(reply->readAll()) < 0 || !file.commit())
        throw CorvessaException(QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + file.errorString());
}

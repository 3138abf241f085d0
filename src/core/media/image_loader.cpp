#include "core/media/image_loader.h"

#include "core/api/redirect_policy.h"
#include "core/async/launch.h"
#include "core/logging/log_categories.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPromise>
#include <QThreadPool>

namespace {

constexpr int kDecodeThreads = 2;
constexpr int kTransferTimeoutMs = 30000;
constexpr int kMaxRedirects = 5;

bool isWebAddress(const QString &source)
{
    return !MediaOriginPolicy::hostOf(source).isEmpty();
}

// Runs on a decoder thread: reads only as many pixels as the target needs.
QImage decodeFrom(QImageReader &reader, QSize target)
{
    reader.setAutoTransform(true);
    QSize original = reader.size();
    if (original.isValid() && target.isValid() && !target.isEmpty()) {
        // The reader scales before it rotates: a quarter turn swaps which side covers which.
        QSize wanted = target;
        if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
            wanted.transpose();
        const QSize decode = ImageLoader::decodeSize(original, wanted);
        if (decode != original)
            reader.setScaledSize(decode);
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (!original.isValid() && target.isValid() && !target.isEmpty()) {
        // Formats that do not tell their size up front are scaled after the full decode.
        const QSize decode = ImageLoader::decodeSize(image.size(), target);
        if (decode != image.size())
            image = image.scaled(decode, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // Painting from the premultiplied formats is the fast path of QPainter.
    image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    return image;
}

QImage decodeFile(const QString &path, QSize target)
{
    QImageReader reader(path);
    return decodeFrom(reader, target);
}

QImage decodeBytes(const QByteArray &bytes, QSize target)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return decodeFrom(reader, target);
}

// Runs `decode` on a thread of `pool`; the future carries the picture back.
template <typename Decode>
QFuture<QImage> decodeOn(QThreadPool &pool, Decode decode)
{
    auto promise = std::make_shared<QPromise<QImage>>();
    QFuture<QImage> future = promise->future();
    promise->start();
    pool.start([promise, decode = std::move(decode)] {
        promise->addResult(decode());
        promise->finish();
    });
    return future;
}

// What failed, without the address: a signed link's query must not reach the log.
QString describeReplyFailure(const QNetworkReply &reply)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() >= 400)
        return QStringLiteral("HTTP %1").arg(status.toInt());
    return reply.errorString();
}

} // namespace

ImageLoader::ImageLoader(qint64 cacheBytes, QObject *parent) : ImageLoader(MediaOriginPolicy(), cacheBytes, parent) {}

ImageLoader::ImageLoader(MediaOriginPolicy policy, qint64 cacheBytes, QObject *parent)
    : QObject(parent), _policy(std::move(policy)), _network(std::make_shared<QNetworkAccessManager>()), _decoders(std::make_unique<QThreadPool>())
{
    _decoders->setMaxThreadCount(kDecodeThreads);
    // Costs are counted in KiB so that a budget of several hundred MiB still fits an int.
    _pictures.setMaxCost(static_cast<qsizetype>(std::max<qint64>(1, cacheBytes / 1024)));
}

ImageLoader::~ImageLoader()
{
    // Loads still running see this flag when they resume and touch nothing of ours. Aborted
    // replies wake their coroutines on the next turn of the event loop; the network manager
    // stays alive with them until then.
    *_alive = false;
    const QList<QNetworkReply *> replies = _network->findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies)
        reply->abort();
    _decoders->waitForDone();
}

QSize ImageLoader::decodeSize(QSize original, QSize target)
{
    if (!original.isValid() || original.isEmpty() || !target.isValid() || target.isEmpty())
        return original;
    const QSize covering = original.scaled(target, Qt::KeepAspectRatioByExpanding);
    if (covering.width() >= original.width() || covering.height() >= original.height())
        return original;
    return covering.expandedTo(QSize(1, 1));
}

QImage ImageLoader::cached(const QString &source, QSize size) const
{
    if (const QImage *hit = _pictures.object(Key{source, size}))
        return *hit;
    return {};
}

bool ImageLoader::failed(const QString &source, QSize size) const
{
    return _failed.contains(Key{source, size});
}

bool ImageLoader::loading(const QString &source, QSize size) const
{
    return _loading.contains(Key{source, size});
}

void ImageLoader::request(const QString &source, QSize size)
{
    Key key{source, size};
    if (_pictures.contains(key) || _failed.contains(key))
        return;
    if (_loading.contains(key)) {
        ++_awaitedRequests;
        return;
    }
    // Nothing could ever be read from it: failed at once, so paint never hears a signal it caused.
    if (_policy.judge(source) == MediaOriginPolicy::Verdict::Never) {
        _failed.insert(key);
        return;
    }
    if (awaitsClick(source))
        return;
    ++_awaitedRequests;
    _loading.insert(key);
    launchGuarded(runRequest(std::move(key)), QStringLiteral("ImageLoader request"));
}

QCoro::Task<> ImageLoader::runRequest(Key key)
{
    const std::shared_ptr<bool> alive = _alive;
    const quint64 generation = _generation;
    const QImage image = co_await fetchAndDecode(key);
    if (!*alive || generation != _generation)
        co_return;
    settle(key, image);
}

QCoro::Task<QImage> ImageLoader::load(QString source, QSize size)
{
    Key key{std::move(source), size};
    if (const QImage *hit = _pictures.object(key))
        co_return *hit;
    if (awaitsClick(key.source))
        co_return QImage();
    const std::shared_ptr<bool> alive = _alive;
    const quint64 generation = _generation;
    QImage image = co_await fetchAndDecode(key);
    if (!*alive || generation != _generation)
        co_return QImage();
    settle(key, image);
    co_return image;
}

bool ImageLoader::awaitsClick(const QString &source) const
{
    return _policy.judge(source) == MediaOriginPolicy::Verdict::OnClick && !_clickedSources.contains(source);
}

void ImageLoader::allowSource(const QString &source)
{
    if (_policy.judge(source) == MediaOriginPolicy::Verdict::OnClick)
        _clickedSources.insert(source);
}

void ImageLoader::clear()
{
    ++_generation;
    _pictures.clear();
    _failed.clear();
    _loading.clear();
    _clickedSources.clear();
}

QCoro::Task<QImage> ImageLoader::fetchAndDecode(Key key)
{
    const std::shared_ptr<bool> alive = _alive;
    // Asked before any file is opened or any request is made, whoever calls.
    if (_policy.judge(key.source) == MediaOriginPolicy::Verdict::Never || awaitsClick(key.source))
        co_return QImage();
    // Futures are made into named values before the await: GCC 12 destroys the temporaries of
    // a co_await expression twice when they capture by value.
    QImage image;
    if (!isWebAddress(key.source)) {
        const QFuture<QImage> decoded = decodeOn(*_decoders, [path = key.source, size = key.size] { return decodeFile(path, size); });
        image = co_await decoded;
    } else {
        const QByteArray bytes = co_await fetchBytes(key.source, alive);
        if (!*alive || bytes.isEmpty())
            co_return QImage();
        const QFuture<QImage> decoded = decodeOn(*_decoders, [bytes, size = key.size] { return decodeBytes(bytes, size); });
        image = co_await decoded;
        if (image.isNull())
            qCDebug(lcMedia).noquote() << QStringLiteral("Picture could not be decoded");
    }
    co_return image;
}

QCoro::Task<QByteArray> ImageLoader::fetchBytes(QString url, std::shared_ptr<bool> alive)
{
    // A plain request: no bearer token and no API base, whatever host the picture is on.
    const std::shared_ptr<QNetworkAccessManager> network = _network;
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(kTransferTimeoutMs);
    askBeforeEachRedirect(request, kMaxRedirects);
    QNetworkReply *reply = network->get(request);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > kMaxDownloadBytes || total > kMaxDownloadBytes)
            reply->abort();
    });
    // A redirect is a new request to wherever it points: it is followed only to the service's own
    // origins, or anywhere secure enough for a picture the user clicked for, never from https down
    // to http.
    const bool clicked = _clickedSources.contains(url);
    const MediaOriginPolicy policy = _policy;
    connect(reply, &QNetworkReply::redirected, reply, [reply, policy, clicked, at = QUrl(url)](const QUrl &next) mutable {
        if (judgeRedirect(at, next, false) == RedirectVerdict::Follow && (clicked || policy.trusts(next))) {
            at = next;
            Q_EMIT reply->redirectAllowed();
        } else {
            reply->abort();
        }
    });
    co_await qCoro(reply).waitForFinished();
    reply->deleteLater();
    if (!*alive)
        co_return QByteArray();
    if (reply->error() != QNetworkReply::NoError) {
        qCDebug(lcMedia).noquote() << QStringLiteral("Picture download failed: ") + describeReplyFailure(*reply);
        co_return QByteArray();
    }
    co_return reply->readAll();
}

void ImageLoader::settle(const Key &key, const QImage &image)
{
    _loading.remove(key);
    if (image.isNull()) {
        _failed.insert(key);
    } else {
        _failed.remove(key);
        const qsizetype cost = std::max<qsizetype>(1, image.sizeInBytes() / 1024);
        _pictures.insert(key, new QImage(image), cost);
    }
    Q_EMIT ready(key.source, key.size);
}

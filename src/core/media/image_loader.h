#pragma once

#include "core/media/media_origin_policy.h"
#include "core/providers/provider_container.h"

#include <QCache>
#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>

#include <memory>

class QNetworkAccessManager;
class QThreadPool;

// The one picture loader of the chat screens (avatars, quote thumbnails, attachment previews).
//
// A source is an http or https address, fetched with a plain HTTP client that never carries the
// API token, or a local file of our own (an absolute path). The MediaOriginPolicy is asked before
// anything is read: an address off the service's origins waits for a click (`awaitsClick()`,
// then `allowSource()`), and file: URLs and other schemes are never read. Pictures are decoded on a worker thread
// straight at the size asked for: scaled to cover that size with the aspect ratio kept, never
// enlarged (an empty size keeps the picture's own size); EXIF rotation is applied. Decoded
// pictures are cached by (source, size) within a memory budget, and a source that failed is
// remembered so painters do not ask again and again.
//
// UI thread only. Painted lists call `cached()` in paint and `request()` when it is null, then
// repaint on `ready()`; code that waits for one picture awaits `load()`. `clear()` (account
// change) forgets everything and drops the answers of loads still running.
class ImageLoader : public QObject {
    Q_OBJECT
public:
    // The largest picture file fetched from the network; bigger answers are cut off as failed.
    static constexpr qint64 kMaxDownloadBytes = 32LL * 1024 * 1024;

    static constexpr qint64 kDefaultCacheBytes = 96LL * 1024 * 1024;

    // Trusts no origin: every web address waits for a click.
    explicit ImageLoader(qint64 cacheBytes = kDefaultCacheBytes, QObject *parent = nullptr);
    explicit ImageLoader(MediaOriginPolicy policy, qint64 cacheBytes = kDefaultCacheBytes, QObject *parent = nullptr);
    ~ImageLoader() override;

    // The decoded picture, or a null image when it is not in the cache (nothing is started).
    [[nodiscard]] QImage cached(const QString &source, QSize size) const;
    // True when the last load of this source at this size failed (missing file, HTTP error, not
    // a picture). `clear()` forgets it.
    [[nodiscard]] bool failed(const QString &source, QSize size) const;
    // True while a load of this source at this size runs.
    [[nodiscard]] bool loading(const QString &source, QSize size) const;

    // Starts loading unless the picture is cached, loading, failed or waiting for a click;
    // `ready()` follows once it is decoded or has failed. A source that can be no picture
    // (empty, relative, a file: URL or another scheme) is failed at once, without `ready()`.
    // Cheap enough to call from paint.
    void request(const QString &source, QSize size);
    // How many requests so far found their picture loading or started it: a painter that sees it
    // grow while it paints something knows that something waits for a `ready()`.
    [[nodiscard]] quint64 awaitedRequests() const { return _awaitedRequests; }

    // True for a web address off the service's origins that the user has not clicked for: nothing
    // is requested for it, and the painter shows a placeholder naming its host instead.
    [[nodiscard]] bool awaitsClick(const QString &source) const;
    // The user clicked for this picture: from now on it loads at any size like the service's own
    // (a later `request()` starts it). Sources that need no click, or can never load, are left as they are.
    void allowSource(const QString &source);

    // The picture, loaded when it is not cached; a null image when it cannot be had (or waits
    // for a click) or when `clear()` ran meanwhile.
    [[nodiscard]] QCoro::Task<QImage> load(QString source, QSize size);

    // Forgets every picture and failure; loads still running finish unheard.
    void clear();

    // The decoded pictures' memory and its bound, in bytes (counted in whole KiB).
    [[nodiscard]] qint64 cachedBytes() const { return static_cast<qint64>(_pictures.totalCost()) * 1024; }
    [[nodiscard]] qint64 cacheLimitBytes() const { return static_cast<qint64>(_pictures.maxCost()) * 1024; }

    // The size `original` is decoded at for `target`: covering it, aspect kept, never larger.
    [[nodiscard]] static QSize decodeSize(QSize original, QSize target);

Q_SIGNALS:
    // A load of (source, size) finished; `cached()` has the picture unless it failed.
    void ready(const QString &source, QSize size);

private:
    struct Key {
        QString source;
        QSize size;
        friend bool operator==(const Key &a, const Key &b) { return a.source == b.source && a.size == b.size; }
        friend size_t qHash(const Key &key, size_t seed = 0) { return qHashMulti(seed, key.source, key.size.width(), key.size.height()); }
    };

    QCoro::Task<> runRequest(Key key);
    QCoro::Task<QImage> fetchAndDecode(Key key);
    QCoro::Task<QByteArray> fetchBytes(QString url, std::shared_ptr<bool> alive);
    void settle(const Key &key, const QImage &image);

    MediaOriginPolicy _policy;
    QSet<QString> _clickedSources;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    // Shared with the downloads running, which resume after the loader is gone when it goes
    // away mid-download.
    std::shared_ptr<QNetworkAccessManager> _network;
    std::unique_ptr<QThreadPool> _decoders;
    QCache<Key, QImage> _pictures;
    QSet<Key> _failed;
    QSet<Key> _loading;
    quint64 _generation = 0;
    quint64 _awaitedRequests = 0;
};

extern const Provider<ImageLoader> imageLoaderProvider;

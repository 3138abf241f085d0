#pragma once

#include "core/media/media_origin_policy.h"
#include "core/providers/provider_container.h"

#include <QCache>
#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>

#include <deque>
#include <memory>

class QThreadPool;

// The first picture of a video, for the posters of video tiles without a server thumbnail. One
// shared source decodes one video at a time (never a player per tile), off the UI thread: Qt
// Multimedia plays the video muted into a video sink and takes its first frame (seeking to
// 100 ms in a video longer than 200 ms, where the first frame is often black); when Qt cannot
// decode the file, the ffmpeg found on PATH extracts the frame in a child process, without a
// shell. Frames are kept by (source, size), scaled to cover the size; failures are remembered
// and each is logged once, with what went wrong.
//
// UI thread only. Painters call `cached()` and `request()` when it is null, then repaint on
// `ready()`. `clear()` forgets everything and drops the answers of decodes still running.
class VideoFrameSource : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kSeekToMs = 100;

    // `ffmpeg`: the encoder's path; empty leaves Qt Multimedia alone. `policy`: which addresses a
    // poster may fetch by itself (decoding a video reads it from its host, as a picture does).
    VideoFrameSource(QString ffmpeg, MediaOriginPolicy policy, qint64 cacheBytes = 32LL * 1024 * 1024, QObject *parent = nullptr);
    ~VideoFrameSource() override;

    [[nodiscard]] QImage cached(const QString &source, QSize size) const;
    [[nodiscard]] bool failed(const QString &source, QSize size) const;
    // Queues a decode unless the frame is cached, queued or failed. Only the policy's own origins
    // and absolute local paths are decoded; anything else fails at once, without `ready()`.
    void request(const QString &source, QSize size);
    void clear();

    // How many decodes were started (tests check that a thumbnail spares one).
    [[nodiscard]] int decodesStarted() const { return _started; }
    [[nodiscard]] qint64 cacheBytes() const { return _frames.totalCost(); }
    [[nodiscard]] qint64 cacheLimit() const { return _frames.maxCost(); }

    // The ffmpeg arguments that write the frame at `positionMs` of `input` as PNG to stdout.
    [[nodiscard]] static QStringList ffmpegArguments(const QString &input, qint64 positionMs);

Q_SIGNALS:
    void ready(const QString &source, QSize size);

private:
    struct Key {
        QString source;
        QSize size;
        friend bool operator==(const Key &a, const Key &b) { return a.source == b.source && a.size == b.size; }
        friend size_t qHash(const Key &key, size_t seed = 0) { return qHashMulti(seed, key.source, key.size.width(), key.size.height()); }
    };

    // A frame, or why there is none.
    struct FrameAttempt {
        QImage frame;
        QString failure;
    };

    QCoro::Task<> drain();
    QCoro::Task<QImage> decode(Key key);
    QCoro::Task<FrameAttempt> firstFrameWithQt(QString source);
    QCoro::Task<FrameAttempt> firstFrameWithFfmpeg(QString source);

    QString _ffmpeg;
    MediaOriginPolicy _policy;
    QCache<Key, QImage> _frames;
    QSet<Key> _failed;
    QSet<Key> _queued;
    std::deque<Key> _queue;
    bool _draining = false;
    int _started = 0;
    quint64 _generation = 0;
    std::unique_ptr<QThreadPool> _scalers;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

extern const Provider<VideoFrameSource> videoFrameSourceProvider;

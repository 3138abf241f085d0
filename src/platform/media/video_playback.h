#pragma once

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QUrl>

#include <memory>

// One video played from a URL for a screen that paints it: open() loads the source and starts it
// once it is ready (no looping); `opened` says it is playing and how long it is; the newest
// frame is kept as an image for the next paint. A source that cannot be played is `failed` with
// the backend's text. Reports arrive as signals on the UI thread. UI thread only.
class VideoPlayback : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Opens `source` and starts it, paused when `startPaused` (then resume() starts it).
    virtual void open(const QUrl &source, bool startPaused = false) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    [[nodiscard]] virtual qint64 durationMs() const = 0;
    // The last frame shown; null before the first.
    [[nodiscard]] virtual QImage currentFrame() const = 0;

Q_SIGNALS:
    // The source is open (and playing unless opened paused); its length is known.
    void opened(qint64 durationMs);
    void positionChanged(qint64 positionMs);
    void frameChanged();
    // The video played to its end.
    void finished();
    void failed(const QString &error);
};

// Makes the players; the one place that picks the backend.
class VideoPlaybackFactory {
public:
    virtual ~VideoPlaybackFactory() = default;
    [[nodiscard]] virtual std::unique_ptr<VideoPlayback> create() = 0;
};

// Opens `source` paused only to learn its length, in milliseconds; throws CorvessaException with
// the backend's text when it cannot be opened.
[[nodiscard]] QCoro::Task<qint64> probeVideoDurationMs(VideoPlaybackFactory &factory, QUrl source);

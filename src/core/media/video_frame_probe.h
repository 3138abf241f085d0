#pragma once

#include "platform/multimedia/media_player.h"

#include <QObject>
#include <QUrl>

// Where the first frame is taken in a video of `durationMs` (unknown: 0): 100 ms into a video
// longer than 200 ms, whose very first frame is often black.
[[nodiscard]] inline qint64 firstFramePositionMs(qint64 durationMs)
{
    return durationMs > 200 ? 100 : 0;
}

// One muted playback that ends with the first frame at the chosen position (one without a picture
// on failure, with the reason in failure()).
class VideoFrameProbe : public QObject {
    Q_OBJECT
public:
    explicit VideoFrameProbe(const QUrl &source)
    {
        _player.setMuted(true);
        connect(&_player, &MediaPlayer::errorOccurred, this,
                [this](const QString &text) { fail(text.isEmpty() ? QStringLiteral("the player failed") : text); });
        connect(&_player, &MediaPlayer::statusChanged, this, [this](MediaPlayer::Status status) {
            if (status == MediaPlayer::Status::invalidMedia)
                fail(QStringLiteral("the video cannot be read"));
            else if (status == MediaPlayer::Status::loaded && !_started)
                start();
        });
        connect(&_player, &MediaPlayer::frameChanged, this, [this](const MultimediaFrame &frame) {
            // Before the seek lands the player may still show the very first frame.
            if (_started && frame.startTimeUs >= _positionMs * 1000 - 40'000)
                finish(frame);
        });
        _player.setSource(source);
    }
    ~VideoFrameProbe() override { _player.stop(); }

    // Why the probe ended without a frame (empty while it has not failed).
    [[nodiscard]] const QString &failure() const { return _failure; }

Q_SIGNALS:
    void finished(const MultimediaFrame &frame);

private:
    void fail(const QString &why)
    {
        if (!_done)
            _failure = why;
        finish({});
    }
    void start()
    {
        _started = true;
        _positionMs = firstFramePositionMs(_player.duration());
        if (_positionMs > 0)
            _player.setPosition(_positionMs);
        _player.play();
    }
    void finish(const MultimediaFrame &frame)
    {
        if (_done)
            return;
        _done = true;
        _player.pause();
        Q_EMIT finished(frame);
    }

    MediaPlayer _player{MediaPlayer::Output::soundAndVideo};
    qint64 _positionMs = 0;
    bool _started = false;
    bool _done = false;
    QString _failure;
};



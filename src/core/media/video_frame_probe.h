#pragma once

// Qt 6.4's qaudiooutput.h uses QAudioDevice without including it.
#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaPlayer>
#include <QObject>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

// Where the first frame is taken in a video of `durationMs` (unknown: 0): 100 ms into a video
// longer than 200 ms, whose very first frame is often black.
[[nodiscard]] inline qint64 firstFramePositionMs(qint64 durationMs)
{
    return durationMs > 200 ? 100 : 0;
}

// One muted playback that ends with the first frame at the chosen position (null on failure,
// with the reason in failure()).
class VideoFrameProbe : public QObject {
    Q_OBJECT
public:
    explicit VideoFrameProbe(const QUrl &source)
    {
        _output.setMuted(true);
        _player.setAudioOutput(&_output);
        _player.setVideoOutput(&_sink);
        connect(&_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &text) {
            if (error != QMediaPlayer::NoError)
                fail(text.isEmpty() ? QStringLiteral("the player failed") : text);
        });
        connect(&_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::InvalidMedia)
                fail(QStringLiteral("the video cannot be read"));
            else if (status == QMediaPlayer::LoadedMedia && !_started)
                start();
        });
        connect(&_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
            // Before the seek lands the sink may still show the very first frame.
            if (frame.isValid() && _started && frame.startTime() >= _positionMs * 1000 - 40'000)
                finish(frame);
        });
        _player.setSource(source);
    }
    ~VideoFrameProbe() override { _player.stop(); }

    // Why the probe ended without a frame (empty while it has not failed).
    [[nodiscard]] const QString &failure() const { return _failure; }

Q_SIGNALS:
    void finished(const QVideoFrame &frame);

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
    void finish(const QVideoFrame &frame)
    {
        if (_done)
            return;
        _done = true;
        _player.pause();
        Q_EMIT finished(frame);
    }

    // The output and the sink outlive the player that writes to them.
    QAudioOutput _output;
    QVideoSink _sink;
    QMediaPlayer _player;
    qint64 _positionMs = 0;
    bool _started = false;
    bool _done = false;
    QString _failure;
};



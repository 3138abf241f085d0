#pragma once

#include "platform/media/video_playback.h"

#include <QMediaPlayer>

class QAudioOutput;
class QVideoSink;

// Qt Multimedia's player with a video sink whose frames are kept as images. An audio output is
// always attached: without one the GStreamer backend refuses to play.
class QtVideoPlayback final : public VideoPlayback {
    Q_OBJECT
public:
    explicit QtVideoPlayback(QObject *parent = nullptr);
    ~QtVideoPlayback() override;

    void open(const QUrl &source, bool startPaused) override;
    void pause() override;
    void resume() override;
    [[nodiscard]] qint64 durationMs() const override { return _player->duration(); }
    [[nodiscard]] QImage currentFrame() const override { return _frame; }

private:
    void onStatus(QMediaPlayer::MediaStatus status);
    void reportOpenedOnce();

    QMediaPlayer *_player;
    QAudioOutput *_audio;
    QVideoSink *_sink;
    QImage _frame;
    bool _startPaused = false;
    bool _opened = false;
    bool _ended = false;
};

class QtVideoPlaybackFactory final : public VideoPlaybackFactory {
public:
    [[nodiscard]] std::unique_ptr<VideoPlayback> create() override { return std::make_unique<QtVideoPlayback>(); }
};

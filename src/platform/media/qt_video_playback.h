/*
 * Implements VideoPlayback on a MediaPlayer: commands go to the player, and its signals come back
 * through private handlers that decide when the video counts as opened or ended.
 */
#pragma once

#include "platform/media/video_playback.h"

#include "platform/multimedia/media_player.h"

// The multimedia module's player with video, its frames kept as images.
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
    void onStatus(MediaPlayer::Status status);
    void reportOpenedOnce();

    // Created with this object as its parent, which deletes it.
    MediaPlayer *_player;
    // Null until the first frame arrives; open() leaves the last picture in place.
    QImage _frame;
    bool _startPaused = false;
    bool _opened = false;
    bool _ended = false;
};

class QtVideoPlaybackFactory final : public VideoPlaybackFactory {
public:
    [[nodiscard]] std::unique_ptr<VideoPlayback> create() override { return std::make_unique<QtVideoPlayback>(); }
};

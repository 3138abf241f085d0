#pragma once

#include "platform/media/audio_player.h"

class MediaPlayer;

// The multimedia module's player, sound only.
class QtAudioPlayer final : public AudioPlayer {
    Q_OBJECT
public:
    explicit QtAudioPlayer(QObject *parent = nullptr);
    ~QtAudioPlayer() override;

    void play(const QUrl &source) override;
    void pause() override;
    void resume() override;
    void seek(qint64 positionMs) override;
    void stop() override;

private:
    void fail(const QString &error);

    MediaPlayer *_player = nullptr;
    // The last source failed: the backend may still report "playing" for it, which must not
    // reach the tile (it would spin for good), and a retry loads the source afresh.
    bool _failed = false;
};

class QtAudioPlayerFactory final : public AudioPlayerFactory {
public:
    [[nodiscard]] std::unique_ptr<AudioPlayer> create() override;
};

#pragma once

#include "platform/media/audio_player.h"

class QAudioOutput;
class QMediaPlayer;

// Qt Multimedia's player with its own audio output (the GStreamer backend needs an output
// attached to play at all, even with no sound card).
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

    QMediaPlayer *_player = nullptr;
    QAudioOutput *_output = nullptr;
    // The last source failed: the backend may still report "playing" for it, which must not
    // reach the tile (it would spin for good), and a retry loads the source afresh.
    bool _failed = false;
};

class QtAudioPlayerFactory final : public AudioPlayerFactory {
public:
    [[nodiscard]] std::unique_ptr<AudioPlayer> create() override;
};

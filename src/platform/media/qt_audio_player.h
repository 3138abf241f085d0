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

private:
    QMediaPlayer *_player = nullptr;
    QAudioOutput *_output = nullptr;
};

class QtAudioPlayerFactory final : public AudioPlayerFactory {
public:
    [[nodiscard]] std::unique_ptr<AudioPlayer> create() override;
};

#pragma once

#include "platform/audio/audio_preview_player.h"

#include <memory>
#include <optional>

class QtAudioPlayer;

// Previews through Qt Multimedia: one QtAudioPlayer (one player of the multimedia module)
// reused for every preview.
class QtAudioPreviewPlayer final : public AudioPreviewPlayer {
    Q_OBJECT
public:
    explicit QtAudioPreviewPlayer(QObject *parent = nullptr);
    ~QtAudioPreviewPlayer() override;

    QCoro::Task<> stop() override;
    QCoro::Task<> play(QUrl source) override;

private:
    // What the backend said so far about one preview. Shared with the play() that started it,
    // which may still wait on it when the player goes.
    struct Attempt {
        bool started = false;
        bool over = false; // ended, broke off, stopped or replaced: nothing more is reported
        std::optional<QString> error; // a failure before it began
    };

    void end(std::shared_ptr<Attempt> attempt);

    QtAudioPlayer *_player;
    std::shared_ptr<Attempt> _current;
};

class QtAudioPreviewPlayerFactory final : public AudioPreviewPlayerFactory {
public:
    [[nodiscard]] std::unique_ptr<AudioPreviewPlayer> create() override;
};

#pragma once

#include "core/async/clock.h"
#include "features/audio/audio_entry.h"

#include <QCoroTask>
#include <QObject>

#include <memory>
#include <optional>

class AudioPreviewPlayer;

// The one preview of the sound search: which sound is marked as playing, at most
// kPreviewLimitMs of it on the given clock, and the mark cleared when the sound ends. A timer or
// an end belonging to a preview that was stopped or replaced does nothing. Owns its player, so
// any preview stops when the controller goes. UI thread only; the clock must outlive it.
class AudioPreviewController : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kPreviewLimitMs = 10'000;

    AudioPreviewController(std::unique_ptr<AudioPreviewPlayer> player, Clock &clock, QObject *parent = nullptr);
    ~AudioPreviewController() override;

    // The id of the sound being previewed.
    [[nodiscard]] std::optional<qint64> markedId() const { return _marked; }

    // Stops `entry` when it is the marked one; otherwise stops what plays and previews `entry`.
    // Throws CorvessaException when the preview cannot start (no preview URL or one that is no
    // http(s) address, an id that is no integer, the player's failure); no sound stays marked then. Completes quietly when a newer
    // toggle or stop() took over while it waited.
    [[nodiscard]] QCoro::Task<> toggle(AudioEntry entry);
    // Stops what plays without waiting for it.
    void stop();

Q_SIGNALS:
    void markChanged();
    // The preview broke off after it had begun; its mark is already cleared.
    void failed(const QString &error);

private:
    void setMarked(std::optional<qint64> id);

    std::unique_ptr<AudioPreviewPlayer> _player;
    Clock &_clock;
    std::optional<qint64> _marked;
    // Bumped by every toggle and stop: work that finds another value was overtaken.
    quint64 _run = 0;
    std::unique_ptr<Clock::Timer> _limit;
};

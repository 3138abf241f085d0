/*
 * Turns the signals of one reused QtAudioPlayer into the outcome of a single preview. Each play()
 * makes an Attempt, shared between the signal handlers and the waiting coroutine, and `_current`
 * is the one that may still report. A failure before the start is thrown by play(), a later one
 * goes out as failed().
 */
#include "platform/audio/qt_audio_preview_player.h"

#include "core/async/exceptions.h"
#include "platform/media/qt_audio_player.h"

#include <QCoroTimer>
#include <QPointer>

#include <chrono>

namespace {
// The backend tells "playing" within the play() call; a slower one is asked again this often.
constexpr std::chrono::milliseconds kStartPoll{20};
} // namespace

QtAudioPreviewPlayer::QtAudioPreviewPlayer(QObject *parent) : AudioPreviewPlayer(parent), _player(new QtAudioPlayer(this))
{
    connect(_player, &AudioPlayer::playingChanged, this, [this](bool playing) {
        if (playing && _current)
            _current->started = true;
    });
    connect(_player, &AudioPlayer::finished, this, [this] {
        if (!_current || !_current->started)
            return;
        // Ended before the signal, so a listener may call play() at once without its new attempt
        // being touched here.
        end(_current);
        Q_EMIT finished();
    });
    connect(_player, &AudioPlayer::failed, this, [this](const QString &error) {
        if (!_current)
            return;
        if (!_current->started) {
            _current->error = error;
            return;
        }
        end(_current);
        Q_EMIT failed(error);
    });
}

QtAudioPreviewPlayer::~QtAudioPreviewPlayer()
{
    if (_current)
        end(_current);
}

void QtAudioPreviewPlayer::end(std::shared_ptr<Attempt> attempt)
{
    // A waiting play() sees this at its next poll. The attempt may have been replaced already, and
    // then the newer `_current` stays.
    attempt->over = true;
    if (_current == attempt)
        _current.reset();
}

QCoro::Task<> QtAudioPreviewPlayer::stop()
{
    if (_current)
        end(_current);
    // QMediaPlayer is stopped when stop() returns.
    _player->stop();
    co_return;
}

QCoro::Task<> QtAudioPreviewPlayer::play(QUrl source)
{
    QPointer<QtAudioPreviewPlayer> self(this);
    if (_current)
        end(_current);
    const auto attempt = std::make_shared<Attempt>();
    _current = attempt;
    _player->play(source);
    // `self` is checked after each sleep because the player may be deleted meanwhile; the attempt
    // outlives it through the shared pointer.
    while (self && !attempt->over && !attempt->started && !attempt->error)
        co_await QCoro::sleepFor(kStartPoll);
    if (attempt->error) {
        if (self)
            end(attempt);
        throw CorvessaException(*attempt->error);
    }
    if (!attempt->started)
        throw CorvessaException(QStringLiteral("The preview was stopped before it began"));
}

std::unique_ptr<AudioPreviewPlayer> QtAudioPreviewPlayerFactory::create()
{
    return std::make_unique<QtAudioPreviewPlayer>();
}

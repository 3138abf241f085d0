/*
 * Forwards calls to a player made by the multimedia module and turns that player's listener
 * callbacks into Qt signals. When multimedia() gives null, _player stays null for the object's
 * whole life: the control calls do nothing and the getters answer with fixed values.
 */
#include "platform/multimedia/media_player.h"

#include "platform/multimedia/multimedia.h"

MediaPlayer::MediaPlayer(Output output, QObject *parent) : QObject(parent)
{
    // The player gets this object as its listener. _player is set only once newPlayer() returns,
    // so callbacks that read it, such as onStateChanged(), rely on not being called before then.
    if (MultimediaModule *module = multimedia())
        _player = module->newPlayer(*this, output == Output::soundAndVideo);
}

MediaPlayer::~MediaPlayer() = default;

void MediaPlayer::setSource(const QUrl &source)
{
    // Without a player, clearing the source with an empty URL stays silent; only a real URL raises
    // the error.
    if (_player)
        _player->setSource(source);
    else if (!source.isEmpty())
        Q_EMIT errorOccurred(multimediaMissing());
}

QUrl MediaPlayer::source() const
{
    return _player ? _player->source() : QUrl();
}

void MediaPlayer::play()
{
    if (_player)
        _player->play();
}

void MediaPlayer::pause()
{
    if (_player)
        _player->pause();
}

void MediaPlayer::stop()
{
    if (_player)
        _player->stop();
}

void MediaPlayer::setPosition(qint64 positionMs)
{
    if (_player)
        _player->setPosition(positionMs);
}

void MediaPlayer::setLoops(int loops)
{
    if (_player)
        _player->setLoops(loops);
}

void MediaPlayer::setMuted(bool muted)
{
    if (_player)
        _player->setMuted(muted);
}

qint64 MediaPlayer::position() const
{
    return _player ? _player->position() : 0;
}

qint64 MediaPlayer::duration() const
{
    return _player ? _player->duration() : 0;
}

MediaPlayer::State MediaPlayer::state() const
{
    return _player ? _player->state() : State::stopped;
}

MediaPlayer::Status MediaPlayer::status() const
{
    return _player ? _player->status() : Status::invalidMedia;
}

float MediaPlayer::bufferProgress() const
{
    return _player ? _player->bufferProgress() : 0;
}

bool MediaPlayer::hasError() const
{
    // A missing module counts as a lasting error, in step with status() answering invalidMedia and
    // errorString() giving the text that setSource() emits.
    return !_player || _player->hasError();
}

QString MediaPlayer::errorString() const
{
    return _player ? _player->errorString() : multimediaMissing();
}

void MediaPlayer::onStateChanged()
{
    // The callback carries no value, so the new state is read back from the player.
    Q_EMIT stateChanged(_player->state());
}

void MediaPlayer::onStatusChanged()
{
    Q_EMIT statusChanged(_player->status());
}

void MediaPlayer::onDurationChanged(qint64 durationMs)
{
    Q_EMIT durationChanged(durationMs);
}

void MediaPlayer::onPositionChanged(qint64 positionMs)
{
    Q_EMIT positionChanged(positionMs);
}

void MediaPlayer::onBufferProgressChanged()
{
    Q_EMIT bufferProgressChanged(_player->bufferProgress());
}

void MediaPlayer::onError(const QString &text)
{
    Q_EMIT errorOccurred(text);
}

void MediaPlayer::onFrame(const MultimediaFrame &frame)
{
    Q_EMIT frameChanged(frame);
}

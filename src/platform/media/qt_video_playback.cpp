/*
 * Plays video through a MediaPlayer and boils its many signals down to opened, finished and
 * failed, keeping the latest frame as an image. Status, length and state changes can come in
 * varying order, so each of them leads to reportOpenedOnce(), which waits until everything needed
 * is there. open() resets the flags that limit opened and finished to one report per source.
 */
#include "platform/media/qt_video_playback.h"

QtVideoPlayback::QtVideoPlayback(QObject *parent) : VideoPlayback(parent), _player(new MediaPlayer(MediaPlayer::Output::soundAndVideo, this))
{
    connect(_player, &MediaPlayer::frameChanged, this, [this](const MultimediaFrame &frame) {
        // Stored before the signal, so a listener that calls currentFrame() gets the new picture.
        _frame = frame.toImage();
        Q_EMIT frameChanged();
    });
    connect(_player, &MediaPlayer::statusChanged, this, &QtVideoPlayback::onStatus);
    connect(_player, &MediaPlayer::positionChanged, this, &VideoPlayback::positionChanged);
    connect(_player, &MediaPlayer::durationChanged, this, [this](qint64) { reportOpenedOnce(); });
    connect(_player, &MediaPlayer::stateChanged, this, [this](MediaPlayer::State) { reportOpenedOnce(); });
    connect(_player, &MediaPlayer::errorOccurred, this,
            [this](const QString &text) { Q_EMIT failed(text.isEmpty() ? QStringLiteral("The video cannot be played") : text); });
}

QtVideoPlayback::~QtVideoPlayback()
{
    _player->stop();
}

void QtVideoPlayback::open(const QUrl &source, bool startPaused)
{
    _startPaused = startPaused;
    // Both flags are cleared before the source is set, so that signals raised while it loads
    // already count for the new one.
    _opened = false;
    _ended = false;
    _player->setLoops(1);
    _player->setSource(source);
    if (startPaused)
        _player->pause();
    else
        _player->play();
}

void QtVideoPlayback::pause()
{
    _player->pause();
}

void QtVideoPlayback::resume()
{
    _player->play();
}

void QtVideoPlayback::onStatus(MediaPlayer::Status status)
{
    if (status == MediaPlayer::Status::invalidMedia)
        Q_EMIT failed(_player->errorString().isEmpty() ? QStringLiteral("The video cannot be played") : _player->errorString());
    else if (status == MediaPlayer::Status::endOfMedia && !std::exchange(_ended, true))
        Q_EMIT finished();
    else
        reportOpenedOnce();
}

// Opened once the length is known and the player has started (or sits paused on request).
void QtVideoPlayback::reportOpenedOnce()
{
    if (_opened || _player->duration() <= 0)
        return;
    const bool started = _player->state() == MediaPlayer::State::playing || (_startPaused && _player->state() == MediaPlayer::State::paused);
    if (!started)
        return;
    // Set before the signal, so a listener that pauses or resumes at once cannot cause a second
    // report.
    _opened = true;
    Q_EMIT opened(_player->duration());
}

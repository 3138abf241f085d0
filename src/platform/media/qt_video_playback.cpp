#include "platform/media/qt_video_playback.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QVideoFrame>
#include <QVideoSink>

QtVideoPlayback::QtVideoPlayback(QObject *parent)
    : VideoPlayback(parent), _player(new QMediaPlayer(this)), _audio(new QAudioOutput(this)), _sink(new QVideoSink(this))
{
    _player->setAudioOutput(_audio);
    _player->setVideoSink(_sink);
    connect(_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        if (!frame.isValid())
            return;
        _frame = frame.toImage();
        Q_EMIT frameChanged();
    });
    connect(_player, &QMediaPlayer::mediaStatusChanged, this, &QtVideoPlayback::onStatus);
    connect(_player, &QMediaPlayer::positionChanged, this, &VideoPlayback::positionChanged);
    connect(_player, &QMediaPlayer::durationChanged, this, [this](qint64) { reportOpenedOnce(); });
    connect(_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState) { reportOpenedOnce(); });
    connect(_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &text) {
        if (error != QMediaPlayer::NoError)
            Q_EMIT failed(text.isEmpty() ? QStringLiteral("The video cannot be played") : text);
    });
}

QtVideoPlayback::~QtVideoPlayback()
{
    // Stop before the sink and output go, so the backend drops its references to them first.
    _player->stop();
}

void QtVideoPlayback::open(const QUrl &source, bool startPaused)
{
    _startPaused = startPaused;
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

void QtVideoPlayback::onStatus(QMediaPlayer::MediaStatus status)
{
    if (status == QMediaPlayer::InvalidMedia)
        Q_EMIT failed(_player->errorString().isEmpty() ? QStringLiteral("The video cannot be played") : _player->errorString());
    else if (status == QMediaPlayer::EndOfMedia && !std::exchange(_ended, true))
        Q_EMIT finished();
    else
        reportOpenedOnce();
}

// Opened once the length is known and the player has started (or sits paused on request).
void QtVideoPlayback::reportOpenedOnce()
{
    if (_opened || _player->duration() <= 0)
        return;
    const bool started = _player->playbackState() == QMediaPlayer::PlayingState
                         || (_startPaused && _player->playbackState() == QMediaPlayer::PausedState);
    if (!started)
        return;
    _opened = true;
    Q_EMIT opened(_player->duration());
}

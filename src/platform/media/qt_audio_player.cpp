#include "platform/media/qt_audio_player.h"

// Qt 6.4's qaudiooutput.h uses QAudioDevice without including it.
#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaPlayer>

QtAudioPlayer::QtAudioPlayer(QObject *parent) : AudioPlayer(parent), _player(new QMediaPlayer(this)), _output(new QAudioOutput(this))
{
    _player->setAudioOutput(_output);
    connect(_player, &QMediaPlayer::playbackStateChanged, this,
            [this](QMediaPlayer::PlaybackState state) { Q_EMIT playingChanged(state == QMediaPlayer::PlayingState); });
    connect(_player, &QMediaPlayer::durationChanged, this, &AudioPlayer::durationChanged);
    connect(_player, &QMediaPlayer::positionChanged, this, &AudioPlayer::positionChanged);
    connect(_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia)
            Q_EMIT finished();
        // Some sources end here without an error report (an answer that is no media).
        else if (status == QMediaPlayer::InvalidMedia && _player->error() == QMediaPlayer::NoError)
            Q_EMIT failed(QStringLiteral("the file cannot be played"));
    });
    connect(_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &text) {
        if (error != QMediaPlayer::NoError)
            Q_EMIT failed(text.isEmpty() ? QStringLiteral("playback error") : text);
    });
}

QtAudioPlayer::~QtAudioPlayer()
{
    _player->stop();
}

void QtAudioPlayer::play(const QUrl &source)
{
    if (_player->source() == source)
        _player->setPosition(0);
    else
        _player->setSource(source);
    _player->play();
}

void QtAudioPlayer::pause()
{
    _player->pause();
}

void QtAudioPlayer::resume()
{
    _player->play();
}

void QtAudioPlayer::seek(qint64 positionMs)
{
    _player->setPosition(positionMs);
}

std::unique_ptr<AudioPlayer> QtAudioPlayerFactory::create()
{
    return std::make_unique<QtAudioPlayer>();
}

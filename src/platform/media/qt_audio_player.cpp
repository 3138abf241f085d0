#include "platform/media/qt_audio_player.h"

// Qt 6.4's qaudiooutput.h uses QAudioDevice without including it.
#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaPlayer>

QtAudioPlayer::QtAudioPlayer(QObject *parent) : AudioPlayer(parent), _player(new QMediaPlayer(this)), _output(new QAudioOutput(this))
{
    _player->setAudioOutput(_output);
    connect(_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        if (!_failed)
            Q_EMIT playingChanged(state == QMediaPlayer::PlayingState);
    });
    connect(_player, &QMediaPlayer::durationChanged, this, &AudioPlayer::durationChanged);
    connect(_player, &QMediaPlayer::positionChanged, this, &AudioPlayer::positionChanged);
    connect(_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia)
            Q_EMIT finished();
        // Some sources end here without an error report (an answer that is no media).
        else if (status == QMediaPlayer::InvalidMedia && _player->error() == QMediaPlayer::NoError)
            fail(QStringLiteral("the file cannot be played"));
    });
    connect(_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &text) {
        if (error != QMediaPlayer::NoError)
            fail(text.isEmpty() ? QStringLiteral("playback error") : text);
    });
}

void QtAudioPlayer::fail(const QString &error)
{
    if (_failed)
        return;
    // A source the server refuses (404) errors while the backend still says it plays: stop it,
    // so the last word about playing is "not playing".
    _failed = true;
    _player->stop();
    Q_EMIT playingChanged(false);
    Q_EMIT failed(error);
}

QtAudioPlayer::~QtAudioPlayer()
{
    _player->stop();
}

void QtAudioPlayer::play(const QUrl &source)
{
    if (_failed || _player->source() != source) {
        _failed = false;
        _player->setSource(QUrl());
        _player->setSource(source);
    } else {
        _player->setPosition(0);
    }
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

void QtAudioPlayer::stop()
{
    _player->stop();
}

std::unique_ptr<AudioPlayer> QtAudioPlayerFactory::create()
{
    return std::make_unique<QtAudioPlayer>();
}

/*
 * Plays sound through a MediaPlayer and turns its signals into those of AudioPlayer. State, status
 * and error reports meet in the _failed flag: the first failure sets it, silences later state
 * changes and is reported once. The flag holds until play() loads a source again.
 */
#include "platform/media/qt_audio_player.h"

#include "platform/multimedia/media_player.h"

QtAudioPlayer::QtAudioPlayer(QObject *parent) : AudioPlayer(parent), _player(new MediaPlayer(MediaPlayer::Output::sound, this))
{
    connect(_player, &MediaPlayer::stateChanged, this, [this](MediaPlayer::State state) {
        if (!_failed)
            Q_EMIT playingChanged(state == MediaPlayer::State::playing);
    });
    connect(_player, &MediaPlayer::durationChanged, this, &AudioPlayer::durationChanged);
    connect(_player, &MediaPlayer::positionChanged, this, &AudioPlayer::positionChanged);
    connect(_player, &MediaPlayer::statusChanged, this, [this](MediaPlayer::Status status) {
        if (status == MediaPlayer::Status::endOfMedia)
            Q_EMIT finished();
        // Some sources end here without an error report (an answer that is no media).
        else if (status == MediaPlayer::Status::invalidMedia && !_player->hasError())
            fail(QStringLiteral("the file cannot be played"));
    });
    connect(_player, &MediaPlayer::errorOccurred, this,
            [this](const QString &text) { fail(text.isEmpty() ? QStringLiteral("playback error") : text); });
}

void QtAudioPlayer::fail(const QString &error)
{
    // One bad source can come here twice, by its status and by its error signal; the first reason
    // is the one reported.
    if (_failed)
        return;
    // A source the server refuses (404) errors while the backend still says it plays: stop it,
    // so the last word about playing is "not playing".
    _failed = true;
    // _failed is already set, so a state change caused by this stop is not passed on and the
    // listener gets just the one playingChanged(false) below.
    _player->stop();
    Q_EMIT playingChanged(false);
    Q_EMIT failed(error);
}

QtAudioPlayer::~QtAudioPlayer()
{
    // The player is a child object, deleted later by the QObject base, so it still exists here.
    _player->stop();
}

void QtAudioPlayer::play(const QUrl &source)
{
    // A source that is already loaded and has not failed is rewound instead of loaded again.
    if (_failed || _player->source() != source) {
        _failed = false;
        // A retry sets the same URL as before; the empty one in between makes it differ from the
        // current source.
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

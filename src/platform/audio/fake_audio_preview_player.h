#pragma once

#include "core/async/exceptions.h"
#include "platform/audio/audio_preview_player.h"

#include <QList>
#include <QPointer>
#include <QStringList>

// A preview player driven by the test: play() begins at once (or fails with `failWith`), and
// the test ends or breaks off the preview that plays.
class FakeAudioPreviewPlayer final : public AudioPreviewPlayer {
    Q_OBJECT
public:
    using AudioPreviewPlayer::AudioPreviewPlayer;

    QCoro::Task<> stop() override
    {
        calls.append(QStringLiteral("stop"));
        playing.clear();
        co_return;
    }
    QCoro::Task<> play(QUrl source) override
    {
        calls.append(QStringLiteral("play ") + source.toString());
        playing.clear();
        if (!failWith.isEmpty())
            throw CorvessaException(failWith);
        playing = source;
        co_return;
    }

    // The preview that plays reaches its end, or breaks off.
    void end()
    {
        playing.clear();
        Q_EMIT finished();
    }
    void breakOff(const QString &error)
    {
        playing.clear();
        Q_EMIT failed(error);
    }

    QStringList calls;
    QUrl playing;     // empty when silent
    QString failWith; // the next play() fails with this text
};

// Hands out fake preview players and keeps them reachable while whoever took them keeps them.
class FakeAudioPreviewPlayerFactory final : public AudioPreviewPlayerFactory {
public:
    [[nodiscard]] std::unique_ptr<AudioPreviewPlayer> create() override
    {
        auto player = std::make_unique<FakeAudioPreviewPlayer>();
        made.append(player.get());
        return player;
    }
    QList<QPointer<FakeAudioPreviewPlayer>> made;
};

#pragma once

#include "platform/media/audio_player.h"

#include <QList>
#include <QPointer>

// A player driven by the test: it records what it was asked and reports what the test says.
class FakeAudioPlayer final : public AudioPlayer {
    Q_OBJECT
public:
    using AudioPlayer::AudioPlayer;

    void play(const QUrl &source) override
    {
        calls.append(QStringLiteral("play ") + source.toString());
        if (!failWith.isEmpty()) {
            Q_EMIT failed(failWith);
            return;
        }
        Q_EMIT positionChanged(0);
        Q_EMIT playingChanged(true);
    }
    void pause() override
    {
        calls.append(QStringLiteral("pause"));
        Q_EMIT playingChanged(false);
    }
    void resume() override
    {
        calls.append(QStringLiteral("resume"));
        Q_EMIT playingChanged(true);
    }
    void seek(qint64 positionMs) override
    {
        calls.append(QStringLiteral("seek ") + QString::number(positionMs));
        Q_EMIT positionChanged(positionMs);
    }
    void stop() override
    {
        calls.append(QStringLiteral("stop"));
        Q_EMIT playingChanged(false);
    }

    // What the backend would report.
    void report(qint64 positionMs, qint64 durationMs)
    {
        Q_EMIT durationChanged(durationMs);
        Q_EMIT positionChanged(positionMs);
    }
    void end()
    {
        Q_EMIT playingChanged(false);
        Q_EMIT finished();
    }

    QStringList calls;
    QString failWith; // the next play() fails with this text
};

// Hands out fake players and keeps them reachable for the test while whoever took them keeps
// them.
class FakeAudioPlayerFactory final : public AudioPlayerFactory {
public:
    [[nodiscard]] std::unique_ptr<AudioPlayer> create() override
    {
        auto player = std::make_unique<FakeAudioPlayer>();
        made.append(player.get());
        return player;
    }
    QList<QPointer<FakeAudioPlayer>> made;
};

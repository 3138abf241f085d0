#pragma once

#include "platform/media/video_playback.h"

#include <QList>
#include <QPointer>
#include <QStringList>

// A player driven by the test: it records what it was asked and reports what the test says.
class FakeVideoPlayback final : public VideoPlayback {
    Q_OBJECT
public:
    using VideoPlayback::VideoPlayback;

    void open(const QUrl &source, bool startPaused) override
    {
        calls.append((startPaused ? QStringLiteral("open paused ") : QStringLiteral("open ")) + source.toString());
    }
    void pause() override { calls.append(QStringLiteral("pause")); }
    void resume() override { calls.append(QStringLiteral("resume")); }
    [[nodiscard]] qint64 durationMs() const override { return _durationMs; }
    [[nodiscard]] QImage currentFrame() const override { return frame; }

    // What the backend would report.
    void reportOpened(qint64 durationMs)
    {
        _durationMs = durationMs;
        Q_EMIT opened(durationMs);
    }
    void reportPosition(qint64 positionMs) { Q_EMIT positionChanged(positionMs); }
    void reportEnd() { Q_EMIT finished(); }
    void reportFailure(const QString &error) { Q_EMIT failed(error); }

    QStringList calls;
    QImage frame;

private:
    qint64 _durationMs = 0;
};

// Hands out fake players and keeps them reachable for the test while whoever took them keeps them.
class FakeVideoPlaybackFactory final : public VideoPlaybackFactory {
public:
    [[nodiscard]] std::unique_ptr<VideoPlayback> create() override
    {
        auto player = std::make_unique<FakeVideoPlayback>();
        made.append(player.get());
        return player;
    }
    QList<QPointer<FakeVideoPlayback>> made;
};

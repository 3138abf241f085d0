#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

// One audio stream played from a URL (a voice note, an audio file). Each player is independent:
// two may play at once. Reports arrive as signals on the UI thread; a failure to open or play the
// source is `failed()` with the backend's text, and the player stays usable. UI thread only.
class AudioPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Opens `source` and plays it from the beginning.
    virtual void play(const QUrl &source) = 0;
    virtual void pause() = 0;
    // Continues a paused stream where it stopped.
    virtual void resume() = 0;
    virtual void seek(qint64 positionMs) = 0;
    // Ends the stream and forgets its position; no finished() follows.
    virtual void stop() = 0;

Q_SIGNALS:
    void playingChanged(bool playing);
    void durationChanged(qint64 durationMs);
    void positionChanged(qint64 positionMs);
    // The stream played to its end.
    void finished();
    void failed(const QString &error);
};

// Makes the players; the one place that picks the backend.
class AudioPlayerFactory {
public:
    virtual ~AudioPlayerFactory() = default;
    [[nodiscard]] virtual std::unique_ptr<AudioPlayer> create() = 0;
};

#pragma once

#include "modules/multimedia/multimedia_module.h"

#include <QObject>
#include <QUrl>

#include <memory>

// One stream played from a URL through the multimedia module, with Qt Multimedia's player's calls
// and signals: sound into the default output, and with `Output::soundAndVideo` frames for a screen
// that paints them. Making one loads the module. Without the module the player plays nothing: a
// source set is answered by errorOccurred() with multimediaMissing(). UI thread only.
class MediaPlayer final : public QObject, private MultimediaPlayerListener {
    Q_OBJECT
public:
    using State = MultimediaPlayer::State;
    using Status = MultimediaPlayer::Status;
    enum class Output { sound, soundAndVideo };

    explicit MediaPlayer(Output output, QObject *parent = nullptr);
    ~MediaPlayer() override;

    void setSource(const QUrl &source);
    [[nodiscard]] QUrl source() const;
    void play();
    void pause();
    void stop();
    void setPosition(qint64 positionMs);
    void setLoops(int loops);
    void setMuted(bool muted);
    [[nodiscard]] qint64 position() const;
    [[nodiscard]] qint64 duration() const;
    [[nodiscard]] State state() const;
    [[nodiscard]] Status status() const;
    [[nodiscard]] float bufferProgress() const;
    [[nodiscard]] bool hasError() const;
    [[nodiscard]] QString errorString() const;

Q_SIGNALS:
    void stateChanged(MediaPlayer::State state);
    void statusChanged(MediaPlayer::Status status);
    void durationChanged(qint64 durationMs);
    void positionChanged(qint64 positionMs);
    void bufferProgressChanged(float progress);
    // The backend's text, which may be empty.
    void errorOccurred(const QString &text);
    // A new picture; only with `Output::soundAndVideo`.
    void frameChanged(const MultimediaFrame &frame);

private:
    void onStateChanged() override;
    void onStatusChanged() override;
    void onDurationChanged(qint64 durationMs) override;
    void onPositionChanged(qint64 positionMs) override;
    void onBufferProgressChanged() override;
    void onError(const QString &text) override;
    void onFrame(const MultimediaFrame &frame) override;

    std::unique_ptr<MultimediaPlayer> _player;
};

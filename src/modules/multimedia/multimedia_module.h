#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QIODevice;

// The multimedia module's entry point (libcorvessa_multimedia.so, loaded the first time something
// plays, records, takes a photo or lists the sound devices): Qt Multimedia, and the sound server's
// client and codecs it brings, behind plain classes of our own, so start-up never maps them. The
// classes are header-only interfaces, so the program and the module each have their own copy of
// every vtable and share no code. Everything runs on the UI thread unless said.

// One decoded picture of a playing video, made an image only when asked (on any thread).
struct MultimediaFrame {
    qint64 startTimeUs = -1; // where in the video it belongs; -1 when the backend does not say
    std::function<QImage()> toImage;
};

// What a player reports, as it happens, on the UI thread.
class MultimediaPlayerListener {
public:
    virtual void onStateChanged() = 0;
    virtual void onStatusChanged() = 0;
    virtual void onDurationChanged(qint64 durationMs) = 0;
    virtual void onPositionChanged(qint64 positionMs) = 0;
    virtual void onBufferProgressChanged() = 0;
    // The backend's text, which may be empty.
    virtual void onError(const QString &text) = 0;
    // Only for a player made with video.
    virtual void onFrame(const MultimediaFrame &frame) = 0;

protected:
    ~MultimediaPlayerListener() = default;
};

// One stream played from a URL into the default audio output (always attached: the GStreamer
// backend refuses to play without one) and, when made with video, into frames for its listener.
class MultimediaPlayer {
public:
    enum class State { stopped, playing, paused };
    enum class Status { noMedia, loading, loaded, stalled, buffering, buffered, endOfMedia, invalidMedia };

    virtual ~MultimediaPlayer() = default;

    virtual void setSource(const QUrl &source) = 0;
    [[nodiscard]] virtual QUrl source() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void setPosition(qint64 positionMs) = 0;
    virtual void setLoops(int loops) = 0;
    virtual void setMuted(bool muted) = 0;
    [[nodiscard]] virtual qint64 position() const = 0;
    [[nodiscard]] virtual qint64 duration() const = 0;
    [[nodiscard]] virtual State state() const = 0;
    [[nodiscard]] virtual Status status() const = 0;
    [[nodiscard]] virtual float bufferProgress() const = 0;
    [[nodiscard]] virtual bool hasError() const = 0;
    [[nodiscard]] virtual QString errorString() const = 0;
};

// The default audio input opened for reading, as Qt Multimedia's audio source.
class MultimediaAudioSource {
public:
    enum class Error { none, open, io, underrun, fatal };

    virtual ~MultimediaAudioSource() = default;

    // Starts reading; the samples come from the device returned (owned by the source), null when
    // it could not start.
    virtual QIODevice *start() = 0;
    virtual void stop() = 0;
    [[nodiscard]] virtual Error error() const = 0;
};

struct MultimediaAudioOutput {
    QString id;
    QString description;
};

class MultimediaModule {
public:
    enum class InputCheck { ok, noDevice, formatUnsupported };

    // A new player reporting to `listener`, which must outlive it.
    [[nodiscard]] virtual std::unique_ptr<MultimediaPlayer> newPlayer(MultimediaPlayerListener &listener, bool withVideo) = 0;

    [[nodiscard]] virtual bool hasAudioInputs() = 0;
    [[nodiscard]] virtual bool hasDefaultAudioInput() = 0;
    [[nodiscard]] virtual bool hasVideoInputs() = 0;
    // The system's audio outputs, its default first.
    [[nodiscard]] virtual QList<MultimediaAudioOutput> audioOutputs() = 0;

    // Whether the default input records 16-bit samples at `sampleRate` with `channels`.
    [[nodiscard]] virtual InputCheck checkDefaultAudioInput(int sampleRate, int channels) = 0;
    // The default input in 16-bit samples at `sampleRate` with `channels`, or in the device's own
    // preferred format when `sampleRate` is 0; null without a default input.
    [[nodiscard]] virtual std::unique_ptr<MultimediaAudioSource> newDefaultAudioSource(int sampleRate, int channels) = 0;

    // Starts the default camera, takes one still into `path` as soon as it is ready and stops it.
    // `done` runs once: with the file the still was saved in, or with no file and why not. Each
    // wait (for the camera, for the file) gives up after `timeoutMs`.
    virtual void capturePhoto(const QString &path, int timeoutMs, std::function<void(const QString &saved, const QString &failure)> done) = 0;

protected:
    ~MultimediaModule() = default;
};

// The module's one instance, made on first call and kept for the process.
extern "C" MultimediaModule *corvessa_multimedia_module();

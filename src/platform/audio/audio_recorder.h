#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// How a voice note is recorded: uncompressed PCM in a WAV file.
struct AudioRecordingSettings {
    int sampleRate = 44100;
    int channels = 2;
    int bitRate = 128000; // what a compressing encoder would aim at; PCM ignores it
};

// Records the default audio input into a file. One recording at a time. UI thread only.
class AudioRecorder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether recording can start at all: false when there is no input device.
    [[nodiscard]] virtual QCoro::Task<bool> hasPermission() = 0;
    // Starts writing to `path` (created or replaced). Throws CorvessaException when the input
    // cannot be opened; a missing device says "no device" or "input device" in its text.
    [[nodiscard]] virtual QCoro::Task<> start(AudioRecordingSettings settings, QString path) = 0;
    // Ends the running recording; the written file, or none when nothing was recording.
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> stop() = 0;
    [[nodiscard]] virtual bool isRecording() const = 0;
};

// Makes the recorders; the one place that picks the backend.
class AudioRecorderFactory {
public:
    virtual ~AudioRecorderFactory() = default;
    [[nodiscard]] virtual std::unique_ptr<AudioRecorder> create() = 0;
};

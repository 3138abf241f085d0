#pragma once

#include "platform/audio/audio_recorder.h"

#include <memory>

class MultimediaAudioSource;
class QFile;
class QIODevice;

// The default input through the multimedia module, 16-bit PCM at the settings' rate and channel count,
// written behind our own RIFF header, which gets its sizes when the recording stops.
class QtAudioRecorder final : public AudioRecorder {
    Q_OBJECT
public:
    explicit QtAudioRecorder(QObject *parent = nullptr);
    ~QtAudioRecorder() override;

    QCoro::Task<bool> hasPermission() override;
    QCoro::Task<> start(AudioRecordingSettings settings, QString path) override;
    QCoro::Task<std::optional<QString>> stop() override;
    bool isRecording() const override;

private:
    void drain();
    void finish();

    std::unique_ptr<MultimediaAudioSource> _source;
    std::unique_ptr<QFile> _file;
    QIODevice *_input = nullptr;
    AudioRecordingSettings _settings;
    quint32 _dataBytes = 0;
};

class QtAudioRecorderFactory final : public AudioRecorderFactory {
public:
    [[nodiscard]] std::unique_ptr<AudioRecorder> create() override { return std::make_unique<QtAudioRecorder>(); }
};

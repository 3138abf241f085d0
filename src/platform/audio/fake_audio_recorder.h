#pragma once

#include "core/async/exceptions.h"
#include "platform/audio/audio_recorder.h"
#include "platform/audio/wav_header.h"

#include <QFile>

// A recorder without a microphone: stop() writes a WAV whose samples are `dataBytes` long (a
// file of exactly `fileBytes` when that is set instead) to the path it was started with, or to
// that path with another ending, as some recorders do.
class FakeAudioRecorder final : public AudioRecorder {
    Q_OBJECT
public:
    using AudioRecorder::AudioRecorder;

    QCoro::Task<bool> hasPermission() override { co_return permitted; }
    QCoro::Task<> start(AudioRecordingSettings settings, QString path) override
    {
        if (startFailure)
            throw CorvessaException(*startFailure);
        starts.append(path);
        lastSettings = settings;
        _path = path;
        co_return;
    }
    QCoro::Task<std::optional<QString>> stop() override
    {
        ++stops;
        if (!_path)
            co_return std::nullopt;
        QString path = *_path;
        _path.reset();
        if (writtenEnding)
            path = path.left(path.lastIndexOf(u'.')) + *writtenEnding;
        QFile out(path);
        if (out.open(QIODevice::WriteOnly)) {
            if (fileBytes) {
                out.write(QByteArray(*fileBytes, 'w'));
            } else {
                out.write(WavHeader::make(lastSettings.sampleRate, lastSettings.channels, 16, dataBytes));
                out.write(QByteArray(dataBytes, '\0'));
            }
        }
        co_return path;
    }
    bool isRecording() const override { return _path.has_value(); }

    bool permitted = true;
    std::optional<QString> startFailure;
    quint32 dataBytes = 4096;
    std::optional<int> fileBytes;
    std::optional<QString> writtenEnding; // e.g. ".mp4"
    QStringList starts;
    AudioRecordingSettings lastSettings;
    int stops = 0;

private:
    std::optional<QString> _path;
};

#include "platform/audio/qt_audio_recorder.h"

#include "core/async/exceptions.h"
#include "platform/audio/wav_header.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QFile>
#include <QMediaDevices>

QtAudioRecorder::QtAudioRecorder(QObject *parent) : AudioRecorder(parent) {}

QtAudioRecorder::~QtAudioRecorder()
{
    finish();
}

QCoro::Task<bool> QtAudioRecorder::hasPermission()
{
    co_return !QMediaDevices::defaultAudioInput().isNull();
}

bool QtAudioRecorder::isRecording() const
{
    return _source != nullptr;
}

QCoro::Task<> QtAudioRecorder::start(AudioRecordingSettings settings, QString path)
{
    finish();
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        throw CorvessaException(QStringLiteral("No input device found"));
    QAudioFormat format;
    format.setSampleRate(settings.sampleRate);
    format.setChannelCount(settings.channels);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        throw CorvessaException(QStringLiteral("The input device does not record %1 Hz with %2 channels").arg(settings.sampleRate).arg(settings.channels));
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw CorvessaException(QStringLiteral("Cannot write the recording: ") + file->errorString());
    file->write(WavHeader::make(settings.sampleRate, settings.channels, 16, 0));
    _settings = settings;
    _dataBytes = 0;
    _file = std::move(file);
    _source = std::make_unique<QAudioSource>(device, format);
    _input = _source->start();
    if (!_input || _source->error() != QAudio::NoError) {
        const int error = _source->error();
        finish();
        QFile::remove(path);
        throw CorvessaException(QStringLiteral("Cannot open the input device (error %1)").arg(error));
    }
    connect(_input, &QIODevice::readyRead, this, &QtAudioRecorder::drain);
    co_return;
}

void QtAudioRecorder::drain()
{
    if (!_input || !_file)
        return;
    const QByteArray samples = _input->readAll();
    if (samples.isEmpty())
        return;
    _file->write(samples);
    _dataBytes += static_cast<quint32>(samples.size());
}

QCoro::Task<std::optional<QString>> QtAudioRecorder::stop()
{
    if (!_source)
        co_return std::nullopt;
    drain();
    const QString path = _file->fileName();
    finish();
    co_return path;
}

void QtAudioRecorder::finish()
{
    if (_source) {
        if (_input)
            disconnect(_input, nullptr, this, nullptr);
        _source->stop();
        _source.reset();
        _input = nullptr;
    }
    if (_file) {
        // The sizes are known only now.
        _file->seek(0);
        _file->write(WavHeader::make(_settings.sampleRate, _settings.channels, 16, _dataBytes));
        _file->close();
        _file.reset();
    }
}

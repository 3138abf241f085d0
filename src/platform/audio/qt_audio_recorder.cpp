/*
 * Records PCM from the multimedia module into a WAV file. start() writes a header that claims no
 * samples, drain() appends and counts what the input delivers, and finish() writes the header
 * again with the real count. A new start(), stop() and the destructor all go through finish(), so
 * it must also work when nothing is running.
 */
#include "platform/audio/qt_audio_recorder.h"

#include "core/async/exceptions.h"
#include "platform/audio/wav_header.h"
#include "platform/multimedia/multimedia.h"

#include <QFile>

QtAudioRecorder::QtAudioRecorder(QObject *parent) : AudioRecorder(parent) {}

QtAudioRecorder::~QtAudioRecorder()
{
    finish();
}

QCoro::Task<bool> QtAudioRecorder::hasPermission()
{
    MultimediaModule *module = multimedia();
    co_return module && module->hasDefaultAudioInput();
}

bool QtAudioRecorder::isRecording() const
{
    return _source != nullptr;
}

QCoro::Task<> QtAudioRecorder::start(AudioRecordingSettings settings, QString path)
{
    // A recording still running is completed first, and its file stays.
    finish();
    MultimediaModule *module = multimedia();
    if (!module)
        throw CorvessaException(multimediaMissing());
    const MultimediaModule::InputCheck check = module->checkDefaultAudioInput(settings.sampleRate, settings.channels);
    if (check == MultimediaModule::InputCheck::noDevice)
        throw CorvessaException(QStringLiteral("No input device found"));
    if (check == MultimediaModule::InputCheck::formatUnsupported)
        throw CorvessaException(QStringLiteral("The input device does not record %1 Hz with %2 channels").arg(settings.sampleRate).arg(settings.channels));
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw CorvessaException(QStringLiteral("Cannot write the recording: ") + file->errorString());
    // Holds the place of the final header, so samples begin at byte 44.
    file->write(WavHeader::make(settings.sampleRate, settings.channels, 16, 0));
    _settings = settings;
    _dataBytes = 0;
    _file = std::move(file);
    _source = module->newDefaultAudioSource(settings.sampleRate, settings.channels);
    _input = _source ? _source->start() : nullptr;
    if (!_input || _source->error() != MultimediaAudioSource::Error::none) {
        // Read before finish(), which releases the source. finish() also closes the file, which is
        // then removed so that a failed start leaves none behind.
        const int error = _source ? int(_source->error()) : int(MultimediaAudioSource::Error::open);
        finish();
        QFile::remove(path);
        throw CorvessaException(QStringLiteral("Cannot open the input device (error %1)").arg(error));
    }
    connect(_input, &QIODevice::readyRead, this, &QtAudioRecorder::drain);
    co_return;
}

void QtAudioRecorder::drain()
{
    // Both are needed: the input to read from and the file to write to.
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
    // Fetches samples that arrived since the last readyRead; finish() does not read any. The path
    // is taken before finish() too, as that lets go of `_file`.
    drain();
    const QString path = _file->fileName();
    finish();
    co_return path;
}

void QtAudioRecorder::finish()
{
    if (_source) {
        // Cut off before the source stops, so a late readyRead cannot reach drain() during the
        // teardown.
        if (_input)
            disconnect(_input, nullptr, this, nullptr);
        _source->stop();
        _source.reset();
        _input = nullptr;
    }
    if (_file) {
        // The sizes are known only now.
        _file->seek(0);
        // The header has the same length whatever the count, so it replaces the first one exactly
        // and leaves the samples alone.
        _file->write(WavHeader::make(_settings.sampleRate, _settings.channels, 16, _dataBytes));
        _file->close();
        _file.reset();
    }
}

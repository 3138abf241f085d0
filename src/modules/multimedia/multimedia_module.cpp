/*
 * Implements the module's interfaces over Qt Multimedia: players, the audio input, device queries
 * and still photos. The module object holds no state and creates a separate object for each
 * player, audio source or photo. Players and audio sources belong to the caller, while a photo
 * capture owns itself and is deleted after its answer. Qt's signals are passed on to the listener
 * or callback, and its enums are translated so that no Qt Multimedia type crosses the interface.
 */
#include "modules/multimedia/multimedia_module.h"

// Qt 6.4's headers use the device types without including them.
#include <QAudioDevice>
#include <QAudioOutput>
#include <QAudioSource>
#include <QCamera>
#include <QCameraDevice>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#include <utility>

namespace {

// The switch has no default, so a compiler can warn when Qt adds a status. InvalidMedia, like a
// value not listed, ends at the return below.
MultimediaPlayer::Status statusOf(QMediaPlayer::MediaStatus status)
{
    switch (status) {
    case QMediaPlayer::NoMedia:
        return MultimediaPlayer::Status::noMedia;
    case QMediaPlayer::LoadingMedia:
        return MultimediaPlayer::Status::loading;
    case QMediaPlayer::LoadedMedia:
        return MultimediaPlayer::Status::loaded;
    case QMediaPlayer::StalledMedia:
        return MultimediaPlayer::Status::stalled;
    case QMediaPlayer::BufferingMedia:
        return MultimediaPlayer::Status::buffering;
    case QMediaPlayer::BufferedMedia:
        return MultimediaPlayer::Status::buffered;
    case QMediaPlayer::EndOfMedia:
        return MultimediaPlayer::Status::endOfMedia;
    case QMediaPlayer::InvalidMedia:
        break;
    }
    return MultimediaPlayer::Status::invalidMedia;
}

MultimediaPlayer::State stateOf(QMediaPlayer::PlaybackState state)
{
    switch (state) {
    case QMediaPlayer::PlayingState:
        return MultimediaPlayer::State::playing;
    case QMediaPlayer::PausedState:
        return MultimediaPlayer::State::paused;
    case QMediaPlayer::StoppedState:
        break;
    }
    return MultimediaPlayer::State::stopped;
}

// One QMediaPlayer wired to a listener. The handlers capture the listener by reference, so it has
// to live until the destructor has disconnected them. State and status signals carry no value to
// the listener, which reads the current one back through state() and status().
class QtMultimediaPlayer final : public MultimediaPlayer {
public:
    QtMultimediaPlayer(MultimediaPlayerListener &listener, bool withVideo)
    {
        _player.setAudioOutput(&_output);
        // Without video no sink exists, so onFrame is never called.
        if (withVideo) {
            _sink = std::make_unique<QVideoSink>();
            _player.setVideoSink(_sink.get());
            QObject::connect(_sink.get(), &QVideoSink::videoFrameChanged, &_player, [&listener](const QVideoFrame &frame) {
                // Frames without content are dropped. The lambda holds its own handle to the
                // frame, and the costly conversion to an image happens only if the listener calls
                // toImage, possibly after this signal has returned.
                if (frame.isValid())
                    listener.onFrame(MultimediaFrame{frame.startTime(), [frame] { return frame.toImage(); }});
            });
        }
        QObject::connect(&_player, &QMediaPlayer::playbackStateChanged, &_player, [&listener] { listener.onStateChanged(); });
        QObject::connect(&_player, &QMediaPlayer::mediaStatusChanged, &_player, [&listener] { listener.onStatusChanged(); });
        QObject::connect(&_player, &QMediaPlayer::durationChanged, &_player, [&listener](qint64 ms) { listener.onDurationChanged(ms); });
        QObject::connect(&_player, &QMediaPlayer::positionChanged, &_player, [&listener](qint64 ms) { listener.onPositionChanged(ms); });
        QObject::connect(&_player, &QMediaPlayer::bufferProgressChanged, &_player, [&listener] { listener.onBufferProgressChanged(); });
        QObject::connect(&_player, &QMediaPlayer::errorOccurred, &_player, [&listener](QMediaPlayer::Error error, const QString &text) {
            // A change back to NoError is not passed on as an error.
            if (error != QMediaPlayer::NoError)
                listener.onError(text);
        });
    }
    ~QtMultimediaPlayer() override
    {
        // Stop before the sink and output go, so the backend drops its references to them first;
        // nothing reaches the listener from here on.
        QObject::disconnect(&_player, nullptr, nullptr, nullptr);
        // The sink is a sender of its own, so disconnecting the player above does not silence its
        // frame signal.
        if (_sink)
            QObject::disconnect(_sink.get(), nullptr, nullptr, nullptr);
        _player.stop();
    }

    void setSource(const QUrl &source) override { _player.setSource(source); }
    [[nodiscard]] QUrl source() const override { return _player.source(); }
    void play() override { _player.play(); }
    void pause() override { _player.pause(); }
    void stop() override { _player.stop(); }
    void setPosition(qint64 positionMs) override { _player.setPosition(positionMs); }
    void setLoops(int loops) override { _player.setLoops(loops); }
    void setMuted(bool muted) override { _output.setMuted(muted); }
    [[nodiscard]] qint64 position() const override { return _player.position(); }
    [[nodiscard]] qint64 duration() const override { return _player.duration(); }
    [[nodiscard]] State state() const override { return stateOf(_player.playbackState()); }
    [[nodiscard]] Status status() const override { return statusOf(_player.mediaStatus()); }
    [[nodiscard]] float bufferProgress() const override { return _player.bufferProgress(); }
    [[nodiscard]] bool hasError() const override { return _player.error() != QMediaPlayer::NoError; }
    [[nodiscard]] QString errorString() const override { return _player.errorString(); }

private:
    // The output and the sink outlive the player that writes to them.
    QAudioOutput _output;
    std::unique_ptr<QVideoSink> _sink;
    // Members are destroyed in reverse order, so being declared last makes the player go first.
    // Moving it up would break that.
    QMediaPlayer _player;
};

// Opens the given device with a format fixed at construction. The destructor stops the source,
// which ends reading from the device that start() returned.
class QtMultimediaAudioSource final : public MultimediaAudioSource {
public:
    QtMultimediaAudioSource(const QAudioDevice &device, const QAudioFormat &format) : _source(device, format) {}
    ~QtMultimediaAudioSource() override { _source.stop(); }

    QIODevice *start() override { return _source.start(); }
    void stop() override { _source.stop(); }
    [[nodiscard]] Error error() const override
    {
        switch (_source.error()) {
        case QAudio::NoError:
            return Error::none;
        case QAudio::OpenError:
            return Error::open;
        case QAudio::IOError:
            return Error::io;
        case QAudio::UnderrunError:
            return Error::underrun;
        case QAudio::FatalError:
            // FatalError shares the return below with values not listed, so an unknown error
            // counts as fatal rather than as none.
            break;
        }
        return Error::fatal;
    }

private:
    QAudioSource _source;
};

// Each sample takes two bytes, so 16000 Hz with one channel gives 32000 bytes a second.
QAudioFormat sixteenBitFormat(int sampleRate, int channels)
{
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(channels);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

// One still from the default camera: the camera, the capture and their session live until the
// still is saved, the camera fails or a wait runs out, then answer once and go.
class PhotoCapture final : public QObject {
public:
    // Only wires the parts together; the camera stays off until start(). The default camera is
    // chosen here, once for the life of the object.
    PhotoCapture(QString path, int timeoutMs, std::function<void(const QString &, const QString &)> done)
        : _camera(QMediaDevices::defaultVideoInput()), _path(std::move(path)), _done(std::move(done))
    {
        _session.setCamera(&_camera);
        _session.setImageCapture(&_capture);
        _timeout.setSingleShot(true);
        _timeout.setInterval(timeoutMs);
        // One timer serves both waits, and `_shooting` tells which of them ran out: the wait for
        // the file or the wait for the camera. A capture error is reported from here too, with the
        // capture's own text if it has one.
        connect(&_timeout, &QTimer::timeout, this, [this] {
            if (_shooting)
                fail(_capture.errorString().isEmpty() ? QStringLiteral("The photo was not saved") : _capture.errorString());
            else
                fail(_camera.error() != QCamera::NoError ? _camera.errorString() : QStringLiteral("The camera did not start"));
        });
        connect(&_capture, &QImageCapture::readyForCaptureChanged, this, [this](bool ready) {
            // Readiness drops while a picture is being taken, so changes after the shot has begun
            // mean nothing here. Before it, losing readiness counts as the camera failing to
            // start.
            if (_shooting)
                return;
            if (ready)
                shoot();
            else
                fail(_camera.error() != QCamera::NoError ? _camera.errorString() : QStringLiteral("The camera did not start"));
        });
        // Passes on the file name that Qt reports for the saved picture rather than the path that
        // was asked for.
        connect(&_capture, &QImageCapture::imageSaved, this, [this](int, const QString &saved) { finish(saved, QString()); });
    }

    void start()
    {
        _camera.start();
        // An error already known at this point is answered at once instead of after the full wait.
        if (_camera.error() != QCamera::NoError) {
            fail(_camera.errorString());
            return;
        }
        _timeout.start();
        // A camera that is ready by now may send no further change of readiness, so waiting for
        // the signal alone could end in a time-out.
        if (_capture.isReadyForCapture())
            shoot();
    }

private:
    void shoot()
    {
        // Set before the capture begins, because the capture itself can turn readiness off and the
        // handler must then ignore it.
        _shooting = true;
        // Restarts the timer, giving the file a full wait of its own: with 5000 ms, a photo may
        // take up to about 10 seconds in all.
        _timeout.start();
        _capture.captureToFile(_path);
    }
    void fail(const QString &failure) { finish(QString(), failure); }
    void finish(const QString &saved, const QString &failure)
    {
        // Once the answer is given `_done` is empty, so a late signal or time-out ends here.
        if (!_done)
            return;
        _timeout.stop();
        _camera.stop();
        std::exchange(_done, nullptr)(saved, failure);
        // Deletion is deferred because this often runs inside a signal from one of the members,
        // which must not be destroyed while it is still emitting.
        deleteLater();
    }

    QCamera _camera;
    QImageCapture _capture;
    QMediaCaptureSession _session;
    QTimer _timeout;
    QString _path;
    // Takes the saved file and the failure text, one of them left empty. Empty itself once called.
    std::function<void(const QString &, const QString &)> _done;
    // False while waiting for the camera, true from the shot on. It is never reset, as each object
    // takes a single still.
    bool _shooting = false;
};

// Device queries ask Qt anew on each call and nothing is cached, so answers follow devices being
// plugged in or removed.
class QtMultimediaModule final : public MultimediaModule {
public:
    std::unique_ptr<MultimediaPlayer> newPlayer(MultimediaPlayerListener &listener, bool withVideo) override
    {
        return std::make_unique<QtMultimediaPlayer>(listener, withVideo);
    }

    bool hasAudioInputs() override { return !QMediaDevices::audioInputs().isEmpty(); }
    bool hasDefaultAudioInput() override { return !QMediaDevices::defaultAudioInput().isNull(); }
    bool hasVideoInputs() override { return !QMediaDevices::videoInputs().isEmpty(); }

    // The default output is put in front and the others keep Qt's order: A, B, C with B as default
    // gives B, A, C.
    QList<MultimediaAudioOutput> audioOutputs() override
    {
        QList<MultimediaAudioOutput> outputs;
        const QAudioDevice preferred = QMediaDevices::defaultAudioOutput();
        for (const QAudioDevice &device : QMediaDevices::audioOutputs()) {
            MultimediaAudioOutput output{QString::fromUtf8(device.id()), device.description()};
            if (device == preferred)
                outputs.prepend(std::move(output));
            else
                outputs.append(std::move(output));
        }
        return outputs;
    }

    InputCheck checkDefaultAudioInput(int sampleRate, int channels) override
    {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        // Tested before the format, so that a missing microphone is not reported as an unsupported
        // format.
        if (device.isNull())
            return InputCheck::noDevice;
        return device.isFormatSupported(sixteenBitFormat(sampleRate, channels)) ? InputCheck::ok : InputCheck::formatUnsupported;
    }

    std::unique_ptr<MultimediaAudioSource> newDefaultAudioSource(int sampleRate, int channels) override
    {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull())
            return nullptr;
        // A rate of 0 or below selects the device's preferred format and ignores `channels`. A
        // requested format is not tested here; checkDefaultAudioInput answers that beforehand.
        return std::make_unique<QtMultimediaAudioSource>(device, sampleRate > 0 ? sixteenBitFormat(sampleRate, channels) : device.preferredFormat());
    }

    // The capture has no parent and no handle is kept: it deletes itself after answering. `done`
    // can run before this returns, when the camera reports an error on starting.
    void capturePhoto(const QString &path, int timeoutMs, std::function<void(const QString &, const QString &)> done) override
    {
        (new PhotoCapture(path, timeoutMs, std::move(done)))->start();
    }
};

} // namespace

extern "C" Q_DECL_EXPORT MultimediaModule *corvessa_multimedia_module()
{
    static QtMultimediaModule module;
    return &module;
}

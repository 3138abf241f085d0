/*
 * Finds out whether the microphone may be used by opening the default input briefly and reading
 * the stream's error. The answer is never plain denied, so DeviceMediaPermissions does not go on
 * to request(), which would only probe again.
 */
#include "platform/microphone/sound_system_microphone_permission.h"

#include "platform/multimedia/multimedia.h"

#include <QCoroTimer>
#include <QPointer>
#include <QTimer>

#include <memory>

QCoro::Task<MicrophonePermissionStatus> SoundSystemMicrophonePermission::status()
{
    MultimediaModule *module = multimedia();
    if (!module || !module->hasDefaultAudioInput() || !module->hasAudioInputs())
        co_return MicrophonePermissionStatus::noDevice;
    // The default input in its own preferred format.
    std::unique_ptr<MultimediaAudioSource> source = module->newDefaultAudioSource(0, 0);
    if (!source)
        co_return MicrophonePermissionStatus::noDevice;
    source->start();
    if (source->error() == MultimediaAudioSource::Error::open)
        co_return MicrophonePermissionStatus::permanentlyDenied;
    // A refusal may come a moment after the stream was asked for.
    QTimer wait;
    wait.setSingleShot(true);
    wait.start(kProbeMs);
    // Suspends the coroutine rather than blocking, so the event loop runs on during the probe.
    co_await wait;
    // Read before stop(), while the stream's state still reflects the probe.
    const bool refused = source->error() == MultimediaAudioSource::Error::open || source->error() == MultimediaAudioSource::Error::fatal;
    source->stop();
    co_return refused ? MicrophonePermissionStatus::permanentlyDenied : MicrophonePermissionStatus::granted;
}

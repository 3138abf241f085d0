#include "platform/microphone/sound_system_microphone_permission.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QCoroTimer>
#include <QMediaDevices>
#include <QPointer>
#include <QTimer>

#include <memory>

QCoro::Task<MicrophonePermissionStatus> SoundSystemMicrophonePermission::status()
{
    const QAudioDevice input = QMediaDevices::defaultAudioInput();
    if (QMediaDevices::audioInputs().isEmpty() || input.isNull())
        co_return MicrophonePermissionStatus::noDevice;
    auto source = std::make_unique<QAudioSource>(input, input.preferredFormat());
    source->start();
    if (source->error() == QAudio::OpenError)
        co_return MicrophonePermissionStatus::permanentlyDenied;
    // A refusal may come a moment after the stream was asked for.
    QTimer wait;
    wait.setSingleShot(true);
    wait.start(kProbeMs);
    co_await wait;
    const bool refused = source->error() == QAudio::OpenError || source->error() == QAudio::FatalError;
    source->stop();
    co_return refused ? MicrophonePermissionStatus::permanentlyDenied : MicrophonePermissionStatus::granted;
}

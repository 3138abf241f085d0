#pragma once

#include "platform/microphone/microphone_permission.h"

// Linux has no per-application microphone prompt: the sound system (PulseAudio or PipeWire, or
// a desktop portal in a sandbox) either lets the program open the default input or refuses. The
// status is found by opening it for a moment; a request cannot prompt, so it probes again.
class SoundSystemMicrophonePermission final : public MicrophonePermission {
    Q_OBJECT
public:
    using MicrophonePermission::MicrophonePermission;

    // How long the default input is held open to see whether the sound system refuses it.
    static constexpr int kProbeMs = 150;

    [[nodiscard]] QCoro::Task<MicrophonePermissionStatus> status() override;
    [[nodiscard]] QCoro::Task<MicrophonePermissionStatus> request() override { return status(); }
};

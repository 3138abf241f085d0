#pragma once

#include "platform/media_room/media_device_stand_ins.h"

#include <QCoroTask>
#include <QObject>

#include <functional>

class MicrophonePermission;

// Whether the program may use the computer's camera and microphone. A desktop without a
// permission prompt grants a device that is present; tests use FakeMediaPermissions. UI thread.
class MediaPermissions {
public:
    enum class Device { camera, microphone };
    // What asking for a device found: it may be used, the system refused it, or there is none.
    enum class Access { granted, refused, missing };
    virtual ~MediaPermissions() = default;
    // Asks for `device`. Never throws.
    [[nodiscard]] virtual QCoro::Task<Access> request(Device device) = 0;
};

// The devices the program's real media rooms capture from, found the way a call finds them: the
// stand-ins of the room factory (FAKE_CAMERA, FAKE_MICROPHONE) take the place of the machine's
// own; otherwise a camera may be used when the system lists one (Linux has no camera prompt) and
// the microphone is asked of the sound system's permission, the one a call asks.
// `microphone` outlives this object.
class DeviceMediaPermissions final : public MediaPermissions {
public:
    DeviceMediaPermissions(MediaDeviceStandIns standIns, MicrophonePermission &microphone, std::function<bool()> cameraListed = systemListsCamera);

    QCoro::Task<Access> request(Device device) override;

    // Whether the system lists a camera (asks the multimedia module, loading it the first time).
    [[nodiscard]] static bool systemListsCamera();

private:
    MediaDeviceStandIns _standIns;
    MicrophonePermission &_microphone;
    std::function<bool()> _cameraListed;
};

// Answers as told, and counts the questions.
class FakeMediaPermissions final : public MediaPermissions {
public:
    QCoro::Task<Access> request(Device device) override
    {
        ++_asked[int(device)];
        co_return _access[int(device)];
    }
    void setAccess(Device device, Access access) { _access[int(device)] = access; }
    [[nodiscard]] int asked(Device device) const { return _asked[int(device)]; }

private:
    Access _access[2] = {Access::granted, Access::granted};
    int _asked[2] = {0, 0};
};

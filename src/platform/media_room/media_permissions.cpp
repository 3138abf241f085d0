#include "platform/media_room/media_permissions.h"

#include "platform/microphone/microphone_permission.h"
#include "platform/multimedia/multimedia.h"

DeviceMediaPermissions::DeviceMediaPermissions(MediaDeviceStandIns standIns, MicrophonePermission &microphone, std::function<bool()> cameraListed)
    : _standIns(std::move(standIns)), _microphone(microphone), _cameraListed(std::move(cameraListed))
{
}

bool DeviceMediaPermissions::systemListsCamera()
{
    MultimediaModule *module = multimedia();
    return module && module->hasVideoInputs();
}

QCoro::Task<MediaPermissions::Access> DeviceMediaPermissions::request(Device device)
{
    if (device == Device::camera) {
        // A stand-in picture needs no camera at all.
        if (_standIns.camera || _cameraListed())
            co_return Access::granted;
        co_return Access::missing;
    }
    if (_standIns.sound)
        co_return Access::granted;
    MicrophonePermissionStatus status = co_await _microphone.status();
    // Only a plain denial is asked about again, and just once: a second one ends as refused. A
    // permanent denial goes straight to refused.
    if (status == MicrophonePermissionStatus::denied)
        status = co_await _microphone.request();
    switch (status) {
    case MicrophonePermissionStatus::granted: co_return Access::granted;
    case MicrophonePermissionStatus::noDevice: co_return Access::missing;
    case MicrophonePermissionStatus::denied:
    case MicrophonePermissionStatus::permanentlyDenied: break;
    }
    co_return Access::refused;
}

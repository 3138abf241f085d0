#include "platform/media_room/media_permissions.h"

#include "platform/multimedia/multimedia.h"

QCoro::Task<bool> DeviceMediaPermissions::request(Device device)
{
    MultimediaModule *module = multimedia();
    co_return module && (device == Device::camera ? module->hasVideoInputs() : module->hasAudioInputs());
}

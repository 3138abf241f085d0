#include "platform/media_room/media_permissions.h"

// QMediaDevices needs both device types complete (Qt 6.4).
#include <QAudioDevice>
#include <QCameraDevice>
#include <QMediaDevices>

QCoro::Task<bool> DeviceMediaPermissions::request(Device device)
{
    co_return device == Device::camera ? !QMediaDevices::videoInputs().isEmpty() : !QMediaDevices::audioInputs().isEmpty();
}

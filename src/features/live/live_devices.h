#pragma once

#include <QCoroTask>

class MediaPermissions;

// Makes sure this machine can go live, before a live is started at the service and again before
// the host page publishes: asks for the camera, then the microphone (both before either answer
// counts), and throws CorvessaException with what stands in the way, the camera first: "No camera
// found", "Camera permission is required to start broadcasting", "No microphone found" or
// "Microphone permission is required to start broadcasting". `permissions` outlives the wait.
[[nodiscard]] QCoro::Task<> requireLiveDevices(MediaPermissions &permissions);

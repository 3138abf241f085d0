#pragma once

#include <QColor>

#include <optional>

// What real media rooms capture and play in place of devices the machine lacks (a test X server
// has no sound system and no camera); by default none, and the rooms use the desktop's own.
struct MediaDeviceStandIns {
    // A 440 Hz tone for the microphone, and remote audio played into nothing.
    bool sound = false;
    // A solid picture of this colour for the camera.
    std::optional<QColor> camera;
};

#pragma once

#include "platform/camera/camera_capture.h"

#include <memory>

class QTemporaryDir;

// The default video input through the multimedia module: the camera starts, one still is
// taken as soon as it is ready and written into a private temporary folder of this process
// (0700, removed when the program ends).
class QtCameraCapture final : public CameraCapture {
public:
    static constexpr int kReadyTimeoutMs = 10000;

    QtCameraCapture();
    ~QtCameraCapture() override;
    QCoro::Task<std::optional<QString>> capturePhoto() override;

private:
    std::unique_ptr<QTemporaryDir> _folder;
};

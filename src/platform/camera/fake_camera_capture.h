#pragma once

#include "core/async/exceptions.h"
#include "platform/camera/camera_capture.h"

// A camera that answers with a prepared file, nothing, or a failure.
class FakeCameraCapture final : public CameraCapture {
public:
    QCoro::Task<std::optional<QString>> capturePhoto() override
    {
        ++_captures;
        if (_failure)
            throw CorvessaException(*_failure);
        co_return std::optional<QString>(_photo); // a copy: QCoro moves from an lvalue
    }

    void setPhoto(std::optional<QString> path) { _photo = std::move(path); }
    void setFailure(std::optional<QString> failure) { _failure = std::move(failure); }
    [[nodiscard]] int captures() const { return _captures; }

private:
    std::optional<QString> _photo;
    std::optional<QString> _failure;
    int _captures = 0;
};

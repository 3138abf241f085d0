#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// Takes one photo with the computer's camera. The answer is the path of a JPEG file in a private
// temporary folder, or none when the user gave up; a missing or failing camera throws
// CorvessaException with the reason. UI thread only.
class CameraCapture {
public:
    virtual ~CameraCapture() = default;
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> capturePhoto() = 0;
};

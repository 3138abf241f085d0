#pragma once

#include <QCoroTask>
#include <QObject>

// Whether the program may use the computer's camera and microphone. A desktop without a
// permission prompt grants a device that is present; tests use FakeMediaPermissions. UI thread.
class MediaPermissions {
public:
    enum class Device { camera, microphone };
    virtual ~MediaPermissions() = default;
    // Asks for `device`; true when it may be used. Never throws.
    [[nodiscard]] virtual QCoro::Task<bool> request(Device device) = 0;
};

// Linux has no camera or microphone prompt: a device may be used when the system lists one.
class DeviceMediaPermissions final : public MediaPermissions {
public:
    QCoro::Task<bool> request(Device device) override;
};

// Answers as told, and counts the questions.
class FakeMediaPermissions final : public MediaPermissions {
public:
    QCoro::Task<bool> request(Device device) override
    {
        ++_asked[int(device)];
        co_return _granted[int(device)];
    }
    void setGranted(Device device, bool granted) { _granted[int(device)] = granted; }
    [[nodiscard]] int asked(Device device) const { return _asked[int(device)]; }

private:
    bool _granted[2] = {true, true};
    int _asked[2] = {0, 0};
};

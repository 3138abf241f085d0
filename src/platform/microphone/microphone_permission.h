#pragma once

#include <QCoroTask>
#include <QObject>

// What the system says about the program's use of the microphone.
enum class MicrophonePermissionStatus {
    granted,
    denied,
    // Refused in a way the program cannot undo by asking again.
    permanentlyDenied,
    // No input device at all.
    noDevice,
};

// The operating system's microphone permission: the current status, and a request that may show
// the system's prompt where the system has one. UI thread only.
class MicrophonePermission : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] virtual QCoro::Task<MicrophonePermissionStatus> status() = 0;
    [[nodiscard]] virtual QCoro::Task<MicrophonePermissionStatus> request() = 0;
};

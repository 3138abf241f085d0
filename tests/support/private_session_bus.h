#pragma once

#include <QProcess>
#include <QString>

// A D-Bus session bus of a test's own, listening in `socketDir`, without service activation:
// nothing (a keyring, a notification daemon) starts on it behind the test's back, so only the
// services the test puts there answer. The bus ends with the object.
class PrivateSessionBus {
public:
    explicit PrivateSessionBus(const QString &socketDir);
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    // The value for DBUS_SESSION_BUS_ADDRESS; empty when the bus did not start.
    [[nodiscard]] QString address() const { return _address; }

private:
    QProcess _daemon;
    QString _address;
};

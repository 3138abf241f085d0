#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QThread>

#include <functional>

// Fake D-Bus services for a test: objects on a bus connection of their own ("fakes"), served by a
// worker thread, so that the client under test reaches them over the bus while the test's thread
// waits for its answer. The fakes are deleted and the connection closed with this object, which
// needs a session bus (see PrivateSessionBus).
class FakeBusServices {
public:
    FakeBusServices();
    ~FakeBusServices();
    FakeBusServices(const FakeBusServices &) = delete;
    FakeBusServices &operator=(const FakeBusServices &) = delete;

    // Takes `fake` (without a parent) over, exports it at `path` and claims `service` for it; false
    // when the bus refused either.
    [[nodiscard]] bool publish(QObject *fake, const QString &path, const QString &service,
                               QDBusConnection::RegisterOptions exports = QDBusConnection::ExportAllSlots);
    // Takes `object` (without a parent) over into the worker thread without exporting it.
    void adopt(QObject *object);
    // Runs `step` with the fakes' connection on the worker thread and waits for it.
    void onBus(const std::function<void(QDBusConnection &)> &step);

private:
    QThread _thread;
    QObject *_anchor; // lives in the worker thread: where onBus() runs
};

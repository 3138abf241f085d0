/*
 * Bus work runs on one worker thread: onBus() queues a step to an anchor object living there and
 * blocks the caller until it has run.
 */
#include "fake_bus_services.h"

namespace {
const QString kConnection = QStringLiteral("fakes");
} // namespace

FakeBusServices::FakeBusServices() : _anchor(new QObject)
{
    adopt(_anchor);
    _thread.start();
}

FakeBusServices::~FakeBusServices()
{
    // Must precede quit(), because a blocking queued call needs the worker's event loop still
    // running.
    QMetaObject::invokeMethod(_anchor, [] { QDBusConnection::disconnectFromBus(kConnection); }, Qt::BlockingQueuedConnection);
    _thread.quit();
    _thread.wait();
}

void FakeBusServices::adopt(QObject *object)
{
    object->moveToThread(&_thread);
    QObject::connect(&_thread, &QThread::finished, object, &QObject::deleteLater);
}

void FakeBusServices::onBus(const std::function<void(QDBusConnection &)> &step)
{
    // Calling this from the worker thread would deadlock, as it would wait for itself.
    QMetaObject::invokeMethod(
        _anchor,
        [&step] {
            // An already open connection of this name is handed back, so successive steps share
            // it.
            QDBusConnection connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection);
            step(connection);
        },
        Qt::BlockingQueuedConnection);
}

bool FakeBusServices::publish(QObject *fake, const QString &path, const QString &service, QDBusConnection::RegisterOptions exports)
{
    adopt(fake);
    bool ok = false;
    onBus([&](QDBusConnection &connection) { ok = connection.registerObject(path, fake, exports) && connection.registerService(service); });
    return ok;
}

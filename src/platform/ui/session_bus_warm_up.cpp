#include "platform/ui/session_bus_warm_up.h"

#include <QDBusConnection>

// Qt makes one session connection per process, under a lock: whoever asks next gets this one.
SessionBusWarmUp::SessionBusWarmUp() : _connecting([] { QDBusConnection::sessionBus(); }) {}

SessionBusWarmUp::~SessionBusWarmUp()
{
    _connecting.join();
}

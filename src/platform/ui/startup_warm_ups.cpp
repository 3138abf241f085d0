/*
 * Each function starts one library call on a thread; discarding its result waits immediately.
 */
#include "platform/ui/startup_warm_ups.h"

#include <QDBusConnection>

#include <fontconfig/fontconfig.h>

WarmUpThread warmUpFontConfig()
{
    return WarmUpThread([] { FcInit(); });
}

WarmUpThread warmUpSessionBus()
{
    return WarmUpThread([] { QDBusConnection::sessionBus(); });
}

/*
 * Hands out one process-wide notifier: the override if one is set, else a LinuxDesktopNotifier
 * built on first need.
 */
#include "platform/notifications/desktop_notifier.h"

#include "platform/notifications/linux_desktop_notifier.h"

namespace {
DesktopNotifier *g_override = nullptr;
}

DesktopNotifier &DesktopNotifier::instance()
{
    if (g_override)
        return *g_override;
    static LinuxDesktopNotifier notifier;
    return notifier;
}

void DesktopNotifier::setInstance(DesktopNotifier *notifier)
{
    // The pointer is not owned here; null brings the built-in notifier back.
    g_override = notifier;
}

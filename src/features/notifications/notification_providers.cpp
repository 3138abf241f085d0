/*
 * Defines the two notification providers whose factories need nothing from the container: the main
 * window probe and the desktop notifier.
 */
#include "features/notifications/notification_providers.h"

#include "features/notifications/notification_window_probe.h"
#include "platform/notifications/linux_desktop_notifier.h"

// The providers built from other services are composed in src/app/composition.

const Provider<NotificationWindowProbe> notificationWindowProbeProvider(
    "notificationWindowProbeProvider", [](ProviderContainer &) { return std::make_unique<MainWindowProbe>(); });

// The return type is the interface's, so users depend on DesktopNotifier alone.
const Provider<DesktopNotifier> desktopNotifierProvider("desktopNotifierProvider", [](ProviderContainer &) -> std::unique_ptr<DesktopNotifier> {
    return std::make_unique<LinuxDesktopNotifier>();
});

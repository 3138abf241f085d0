#include "features/notifications/notification_providers.h"

#include "core/providers/core_providers.h"
#include "features/notifications/notification_manager.h"
#include "features/notifications/notification_navigator.h"
#include "features/notifications/pusher_notification_link.h"
#include "features/notifications/notification_window_probe.h"
#include "platform/notifications/linux_desktop_notifier.h"
#include "realtime/pusher_service.h"

const Provider<NotificationRealtimeLink> notificationRealtimeLinkProvider(
    "notificationRealtimeLinkProvider",
    [](ProviderContainer &c) -> std::unique_ptr<NotificationRealtimeLink> { return std::make_unique<PusherNotificationLink>(c.read(pusherServiceProvider)); });

const Provider<NotificationWindowProbe> notificationWindowProbeProvider(
    "notificationWindowProbeProvider", [](ProviderContainer &) { return std::make_unique<MainWindowProbe>(); });

const Provider<NotificationNavigator> notificationNavigatorProvider(
    "notificationNavigatorProvider", [](ProviderContainer &c) { return std::make_unique<NotificationNavigator>(c); });

const Provider<DesktopNotifier> desktopNotifierProvider("desktopNotifierProvider", [](ProviderContainer &) -> std::unique_ptr<DesktopNotifier> {
    return std::make_unique<LinuxDesktopNotifier>();
});

const Provider<NotificationManager> notificationManagerProvider("notificationManagerProvider", [](ProviderContainer &c) {
    return std::make_unique<NotificationManager>(&c.read(apiServiceProvider), c);
});

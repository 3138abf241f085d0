#include "features/notifications/notification_providers.h"

#include "core/async/exceptions.h"
#include "core/providers/core_providers.h"
#include "features/notifications/notification_navigator.h"
#include "features/notifications/pusher_notification_link.h"
#include "features/notifications/notification_window_probe.h"

const Provider<NotificationRealtimeLink> notificationRealtimeLinkProvider(
    "notificationRealtimeLinkProvider",
    [](ProviderContainer &c) -> std::unique_ptr<NotificationRealtimeLink> { return std::make_unique<PusherNotificationLink>(c.read(pusherServiceProvider)); });

const Provider<NotificationWindowProbe> notificationWindowProbeProvider(
    "notificationWindowProbeProvider", [](ProviderContainer &) { return std::make_unique<MainWindowProbe>(); });

const Provider<NotificationNavigator> notificationNavigatorProvider("notificationNavigatorProvider",
                                                                   [](ProviderContainer &) { return std::make_unique<NotificationNavigator>(); });

void NotificationNavigator::go(const QString &location) const
{
    if (!_go)
        throw CorvessaException(QStringLiteral("no router to open ") + location);
    _go(location);
}

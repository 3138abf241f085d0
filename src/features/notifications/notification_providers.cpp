#include "features/notifications/notification_providers.h"

#include "core/async/exceptions.h"
#include "features/notifications/notification_realtime_link.h"
#include "features/notifications/notification_window_probe.h"

const Provider<NotificationRealtimeLink> notificationRealtimeLinkProvider(
    "notificationRealtimeLinkProvider", [](ProviderContainer &) -> std::unique_ptr<NotificationRealtimeLink> {
        throw CorvessaException(QStringLiteral("no realtime connection is available"));
    });

const Provider<NotificationWindowProbe> notificationWindowProbeProvider(
    "notificationWindowProbeProvider", [](ProviderContainer &) { return std::make_unique<MainWindowProbe>(); });

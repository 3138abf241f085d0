/*
 * Wires the root view's hooks to the services in the provider container. Apart from
 * triggerBackgroundSync, the hooks hold a reference to the container and read their service when
 * they run, not when they are made, so the container must outlive them. Building them also
 * installs the notification navigator and the outbox flush right away.
 */
#include "app/shell_hooks.h"

#include "app/router/app_routes.h"
#include "core/async/launch.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_container.h"
#include "features/auth/auth_notifier.h"
#include "features/calls/incoming_call_handler.h"
#include "features/chats/message_queue_service.h"
#include "features/notifications/notification_manager.h"
#include "features/notifications/notification_navigator.h"
#include "features/notifications/notification_providers.h"
#include "features/status/status_realtime_sync.h"
#include "realtime/pusher_service.h"
#include "services/background_sync_worker.h"
#include "services/inbox_realtime_sync.h"
#include "services/realtime_sync_providers.h"

namespace {

// The container pointer is a parameter, so it is copied into the coroutine's frame and the task
// does not depend on the hook object staying alive.
QCoro::Task<> readyNotifications(ProviderContainer *c)
{
    co_await NotificationManager::ensureReady(&c->read(apiServiceProvider), c);
}

} // namespace

ShellHooks ShellHooks::fromContainer(ProviderContainer &c)
{
    ShellHooks hooks;
    hooks.ensureNotificationsReady = [&c] { return readyNotifications(&c); };
    // The navigator gets its callbacks now, but the router is read only when one of them runs.
    c.read(notificationNavigatorProvider).install([&c](const QString &location) { c.read(routerProvider).go(location); },
                                                  [&c] { return c.read(routerProvider).path(); });
    hooks.isRealtimeConnected = [&c] { return c.read(pusherServiceProvider).isConnected(); };
    hooks.resetReconnectPolicyAndConnect = [&c] {
        // This hook returns void, so the task is handed to launchGuarded here instead of to the
        // caller.
        launchGuarded(c.read(pusherServiceProvider).resetReconnectPolicyAndConnect(), QStringLiteral("Realtime reconnect"));
    };
    hooks.checkAuthStatus = [&c] { return c.read(authProvider).checkAuthStatus(); };
    // The outbox is drained when the network returns and by the background sync worker.
    installOutboxFlush(c);
    hooks.initializeInboxRealtimeSync = [&c](bool force) { return c.read(inboxRealtimeSyncProvider).initialize(force); };
    hooks.initializeStatusRealtimeSync = [&c] { return c.read(statusRealtimeSyncProvider).initialize(); };
    hooks.startBackgroundSyncWorker = [&c] {
        // attach() comes first because initialize() is given no container.
        BackgroundSyncWorker::instance().attach(&c);
        BackgroundSyncWorker::instance().initialize();
    };
    hooks.triggerBackgroundSync = [](bool force) { return BackgroundSyncWorker::instance().triggerSync(force); };
    hooks.handleAppResumed = [&c] { return c.read(incomingCallHandlerProvider).handleAppResumed(); };
    hooks.retryPendingEndCalls = [&c] { return c.read(callManagerProvider).retryPendingEndCalls(); };
    hooks.retryPendingLeaveCalls = [&c] { return c.read(callManagerProvider).retryPendingLeaveCalls(); };
    hooks.retryPendingDeclineCalls = [&c] { return c.read(callManagerProvider).retryPendingDeclineCalls(); };
    return hooks;
}

#include "app/shell_hooks.h"

#include "core/providers/provider_container.h"
#include "features/auth/auth_notifier.h"
#include "features/calls/incoming_call_handler.h"
#include "features/chats/message_queue_service.h"
#include "features/status/status_realtime_sync.h"
#include "services/background_sync_worker.h"
#include "services/inbox_realtime_sync.h"
#include "services/realtime_sync_providers.h"

ShellHooks ShellHooks::fromContainer(ProviderContainer &c)
{
    ShellHooks hooks;
    hooks.checkAuthStatus = [&c] { return c.read(authProvider).checkAuthStatus(); };
    // The outbox is drained when the network returns and by the background sync worker.
    installOutboxFlush(c);
    hooks.initializeInboxRealtimeSync = [&c](bool force) { return c.read(inboxRealtimeSyncProvider).initialize(force); };
    hooks.initializeStatusRealtimeSync = [&c] { return c.read(statusRealtimeSyncProvider).initialize(); };
    hooks.startBackgroundSyncWorker = [&c] {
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

#include "services/realtime_sync_providers.h"

#include "features/status/status_realtime_sync.h"
#include "services/inbox_realtime_sync.h"

const Provider<InboxRealtimeSync> inboxRealtimeSyncProvider("inboxRealtimeSyncProvider", [](ProviderContainer &) {
    return std::make_unique<InboxRealtimeSync>();
});

const Provider<StatusRealtimeSync> statusRealtimeSyncProvider("statusRealtimeSyncProvider", [](ProviderContainer &) {
    return std::make_unique<StatusRealtimeSync>();
});

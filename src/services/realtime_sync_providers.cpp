#include "services/realtime_sync_providers.h"

#include "services/inbox_realtime_sync.h"

const Provider<InboxRealtimeSync> inboxRealtimeSyncProvider("inboxRealtimeSyncProvider", [](ProviderContainer &) {
    return std::make_unique<InboxRealtimeSync>();
});

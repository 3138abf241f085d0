#pragma once

#include "core/providers/provider_container.h"

class InboxRealtimeSync;
class StatusRealtimeSync;

extern const Provider<InboxRealtimeSync> inboxRealtimeSyncProvider;
extern const Provider<StatusRealtimeSync> statusRealtimeSyncProvider;

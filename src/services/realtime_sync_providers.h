#pragma once

#include "core/providers/provider_container.h"

class InboxRealtimeSync;

extern const Provider<InboxRealtimeSync> inboxRealtimeSyncProvider;

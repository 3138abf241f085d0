#pragma once

#include "features/broadcast_lists/ui/broadcast_deps.h"

class ProviderContainer;

// The broadcast list screens' collaborators, taken from `container`, which outlives the screens.
[[nodiscard]] BroadcastScreensDeps broadcastScreensDeps(ProviderContainer &container);

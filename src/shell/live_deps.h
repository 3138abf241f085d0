#pragma once

#include "features/live/ui/live_broadcast_screen.h"

class ProviderContainer;

// The live lobby's collaborators, taken from `container`, which outlives the screen.
[[nodiscard]] LiveBroadcastScreen::Deps liveBroadcastScreenDeps(ProviderContainer &container);

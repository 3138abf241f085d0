#pragma once

#include "features/live/ui/broadcast_streaming_screen.h"
#include "features/live/ui/broadcast_viewer_screen.h"
#include "features/live/ui/live_analytics_screen.h"
#include "features/live/ui/live_broadcast_screen.h"

class ProviderContainer;

// The live lobby's collaborators, taken from `container`, which outlives the screen.
[[nodiscard]] LiveBroadcastScreen::Deps liveBroadcastScreenDeps(ProviderContainer &container);
// The viewer page's, the same way.
[[nodiscard]] BroadcastViewerScreen::Deps broadcastViewerScreenDeps(ProviderContainer &container);
[[nodiscard]] BroadcastStreamingScreen::Deps broadcastStreamingScreenDeps(ProviderContainer &container);
[[nodiscard]] LiveAnalyticsScreen::Deps liveAnalyticsScreenDeps(ProviderContainer &container);

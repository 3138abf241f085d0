#pragma once

#include "core/providers/provider_container.h"
#include "features/world_feed/ui/world_feed_screen.h"

// The world feed's collaborators, taken from the container (which outlives the screen).
[[nodiscard]] WorldFeedScreen::Deps worldFeedScreenDeps(ProviderContainer &container);

#pragma once

#include "features/world_feed/world_feed_link_opener.h"

class ProviderContainer;

// The world-feed link opener over the program's web hosts, section and world-feed cells.
[[nodiscard]] WorldFeedLinkOpener worldFeedLinkOpenerFrom(ProviderContainer &container);

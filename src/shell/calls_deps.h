#pragma once

#include "features/calls/ui/calls_screen.h"

class ProviderContainer;

// The calls tab's collaborators, taken from `container`, which outlives the screen.
[[nodiscard]] CallsScreen::Deps callsScreenDeps(ProviderContainer &container);

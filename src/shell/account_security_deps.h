#pragma once

#include "features/linked_devices/ui/linked_devices_screen.h"
#include "features/two_factor/ui/two_factor_screen.h"

class ProviderContainer;

// The two-step verification and linked devices screens' collaborators, taken from `container`,
// which outlives the screens.
[[nodiscard]] TwoFactorScreen::Deps twoFactorDeps(ProviderContainer &container);
[[nodiscard]] LinkedDevicesScreen::Deps linkedDevicesDeps(ProviderContainer &container);

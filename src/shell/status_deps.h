#pragma once

#include "core/providers/provider_container.h"
#include "features/status/ui/create_status_screen.h"
#include "features/status/ui/status_list_screen.h"
#include "features/status/ui/status_viewer_screen.h"

// The status screens' collaborators, taken from the container (which outlives the screens).
[[nodiscard]] StatusViewerScreen::Deps statusViewerDeps(ProviderContainer &container);
[[nodiscard]] StatusListScreen::Deps statusListScreenDeps(ProviderContainer &container);
[[nodiscard]] CreateStatusScreen::Deps createStatusDeps(ProviderContainer &container);

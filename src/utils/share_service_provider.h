#pragma once

#include "core/providers/provider_container.h"

class DesktopPortal;
class ShareService;

// The desktop's share facility; the composition root installs the Linux dialog, tests a fake.
extern const Provider<ShareService> shareServiceProvider;
// The desktop portal that shared files are handed to (xdg-desktop-portal on the session bus).
extern const Provider<DesktopPortal> desktopPortalProvider;

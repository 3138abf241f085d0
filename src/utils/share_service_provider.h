#pragma once

#include "core/providers/provider_container.h"

class DesktopPortal;
class ShareService;

// The desktop's share facility; the composition root installs the Linux dialog, tests a fake.
extern const Provider<ShareService> shareServiceProvider;
// The installed share service, or null where none is (a test that installs none): screens then
// leave their share actions out or let them do nothing.
[[nodiscard]] ShareService *installedShareService(ProviderContainer &c);
// The desktop portal that shared files are handed to (xdg-desktop-portal on the session bus).
extern const Provider<DesktopPortal> desktopPortalProvider;

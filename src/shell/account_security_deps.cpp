/*
 * Collects from the container what the two-factor and linked devices screens work with; the
 * two-factor status and the device list are handed over as cell sources, the rest straight from
 * their providers.
 */
#include "shell/account_security_deps.h"

#include "core/async/clock.h"
#include "shell/cell_sources.h"
#include "widgets/desktop_theme.h"

TwoFactorScreen::Deps twoFactorDeps(ProviderContainer &c)
{
    return {.theme = c.read(desktopThemeProvider), .repository = c.read(twoFactorRepositoryProvider), .status = cellSourceOf(c, twoFactorStatusProvider)};
}

LinkedDevicesScreen::Deps linkedDevicesDeps(ProviderContainer &c)
{
    return {.theme = c.read(desktopThemeProvider),
            .clock = c.read(clockProvider),
            .repository = c.read(linkedDevicesRepositoryProvider),
            .devices = cellSourceOf(c, linkedDevicesProvider)};
}

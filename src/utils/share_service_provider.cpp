/*
 * Reading the share provider throws until another factory takes its place, and
 * installedShareService turns that throw into null, while the portal has a working default.
 */
#include "utils/share_service_provider.h"

#include "platform/share/share_service.h"
#include "platform/share/xdg_desktop_portal.h"

#include <stdexcept>

const Provider<ShareService> shareServiceProvider("shareServiceProvider", [](ProviderContainer &) -> std::unique_ptr<ShareService> {
    // The type thrown must stay one that installedShareService catches.
    throw std::logic_error("shareServiceProvider was never installed");
});

ShareService *installedShareService(ProviderContainer &c)
{
    try {
        return &c.read(shareServiceProvider);
    } catch (const std::logic_error &) {
        return nullptr;
    }
}

const Provider<DesktopPortal> desktopPortalProvider("desktopPortalProvider", [](ProviderContainer &) -> std::unique_ptr<DesktopPortal> {
    return std::make_unique<XdgDesktopPortal>();
});

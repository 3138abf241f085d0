#include "services/shell_providers.h"

#include "platform/taskbar_overlay.h"
#include "platform/tray_icon.h"
#include "platform/window_control.h"
#include "services/desktop_window_service.h"
#include "services/system_tray_service.h"
#include "services/taskbar_badge_service.h"

namespace {

template <typename T>
Provider<T> platformProvider(const char *name)
{
    return Provider<T>(name, [name](ProviderContainer &) -> std::unique_ptr<T> {
        throw std::logic_error(std::string(name) + " was never installed");
    });
}

} // namespace

const Provider<TrayIcon> trayIconProvider = platformProvider<TrayIcon>("trayIconProvider");
const Provider<WindowControl> windowControlProvider = platformProvider<WindowControl>("windowControlProvider");
const Provider<TaskbarOverlay> taskbarOverlayProvider = platformProvider<TaskbarOverlay>("taskbarOverlayProvider");

#pragma once

#include "core/providers/provider_container.h"

class DesktopWindowService;
class SystemTrayService;
class TaskbarBadgeService;
class TaskbarOverlay;
class TrayIcon;
class WindowControl;

// The platform pieces under the shell services. The program installs the Linux ones with
// overrideWith() once its window exists; tests install fakes. Reading one that was never
// installed throws std::logic_error.
extern const Provider<TrayIcon> trayIconProvider;
extern const Provider<WindowControl> windowControlProvider;
extern const Provider<TaskbarOverlay> taskbarOverlayProvider;

extern const Provider<DesktopWindowService> desktopWindowServiceProvider;
extern const Provider<SystemTrayService> systemTrayServiceProvider;
extern const Provider<TaskbarBadgeService> taskbarBadgeServiceProvider;

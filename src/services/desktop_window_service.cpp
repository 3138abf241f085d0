#include "services/desktop_window_service.h"

#include "core/async/exceptions.h"
#include "core/logging/log_categories.h"
#include "platform/tray_icon.h"
#include "platform/window_control.h"

#include <QDebug>

DesktopWindowService::DesktopWindowService(WindowControl &window, const TrayIcon &tray, QObject *parent)
    : QObject(parent), _window(window), _tray(tray)
{
}

void DesktopWindowService::showMainWindow()
{
    const bool wasInTray = _window.isSkipTaskbar();
    _window.setSkipTaskbar(false);
    if (_window.isMinimized())
        _window.restore();
    _window.show();
    _window.focus();
    if (wasInTray)
        Q_EMIT returnedToTaskbar();
}

void DesktopWindowService::hideToTray()
{
    if (!_tray.isShown()) {
        qCDebug(lcShell).noquote() << QStringLiteral("🖥️ No tray icon shown — minimising instead of hiding");
        _window.minimize();
        return;
    }
    _window.setSkipTaskbar(true);
    _window.hide();
}

void DesktopWindowService::syncTitleBarTheme(bool dark, const QColor &colour)
{
    try {
        _window.setBrightness(dark);
        _window.setBackgroundColor(colour);
    } catch (...) {
        qCDebug(lcShell).noquote() << QStringLiteral("syncTitleBarTheme failed: ") + describeException(std::current_exception());
    }
}

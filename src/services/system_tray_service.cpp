#include "services/system_tray_service.h"

#include "core/async/exceptions.h"
#include "core/config/packaged_assets.h"
#include "core/logging/log_categories.h"
#include "platform/tray_icon.h"
#include "platform/window_control.h"
#include "services/badge_icon_generator.h"
#include "services/desktop_window_service.h"

#include <QDebug>

SystemTrayService::SystemTrayService(TrayIcon &tray, DesktopWindowService &window, QObject *parent)
    : QObject(parent), _tray(tray), _window(window)
{
    connect(&_tray, &TrayIcon::activated, this, [this](TrayEvent event) {
        switch (event) {
        case TrayEvent::Click:
        case TrayEvent::DoubleClick: _window.showMainWindow(); break;
        case TrayEvent::RightClick: _tray.popUpMenu(); break;
        }
    });
}

QString SystemTrayService::iconPath()
{
    // The tray scales the packaged logo; there is no tray-sized copy on this platform.
    return packagedAssetPath(QStringLiteral("icons/gold_no_text/256x256.png"));
}

void SystemTrayService::initialize()
{
    if (_initialized)
        return;
    try {
        const QString path = iconPath();
        qCDebug(lcShell).noquote() << QStringLiteral("🖥️ System tray icon path: ") + path;
        if (!_tray.create(path)) {
            qCDebug(lcShell).noquote() << QStringLiteral("⚠️ System tray initSystemTray returned false");
            return;
        }
        refreshMenu();
        connect(&_window.window(), &WindowControl::visibilityChanged, this, &SystemTrayService::refreshMenu, Qt::UniqueConnection);
        _initialized = true;
        qCDebug(lcShell).noquote() << QStringLiteral("✅ System tray ready — close (X) hides to tray; click tray icon to reopen");
    } catch (...) {
        qCDebug(lcShell).noquote() << QStringLiteral("⚠️ Failed to initialize system tray: ") + describeException(std::current_exception());
    }
}

// The menu offers what the window's state allows: a window on screen can go to the tray, a
// hidden or minimised one can come back; never both, so neither entry does nothing.
void SystemTrayService::refreshMenu()
{
    const WindowControl &window = _window.window();
    const bool onScreen = window.isVisible() && !window.isMinimized();
    QList<TrayMenuItem> items;
    if (onScreen)
        items.append({QStringLiteral("Hide to tray"), [this] { _window.hideToTray(); }});
    else
        items.append({QStringLiteral("Open Corvessa"), [this] { _window.showMainWindow(); }});
    items.append({QString(), {}});
    items.append({QStringLiteral("Quit Corvessa"), [this] { quitApp(); }});
    _tray.setMenu(std::move(items));
}

bool SystemTrayService::isShown() const
{
    return _initialized && _tray.isShown();
}

void SystemTrayService::updateUnreadIndicator(int count)
{
    if (!_initialized)
        return;
    try {
        if (count < 1) {
            _tray.setTitle(QString());
            _tray.setToolTip(QStringLiteral("Corvessa"));
            return;
        }
        const QString text = BadgeIconGenerator::badgeText(count);
        _tray.setTitle(text);
        _tray.setToolTip(QStringLiteral("Corvessa — ") + text + QStringLiteral(" unread message") + (count == 1 ? QString() : QStringLiteral("s")));
    } catch (...) {
        qCDebug(lcShell).noquote() << QStringLiteral("⚠️ System tray unread indicator: ") + describeException(std::current_exception());
    }
}

void SystemTrayService::quitApp()
{
    _window.window().setPreventClose(false);
    if (_initialized)
        _tray.remove();
    _window.window().destroy();
}

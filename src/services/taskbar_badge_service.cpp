#include "services/taskbar_badge_service.h"

#include "core/async/exceptions.h"
#include "core/logging/log_categories.h"
#include "platform/taskbar_overlay.h"
#include "platform/window_control.h"
#include "services/badge_icon_generator.h"
#include "services/desktop_window_service.h"
#include "services/system_tray_service.h"

#include <QDebug>
#include <QFileInfo>

TaskbarBadgeService::TaskbarBadgeService(UnreadTotal unreadTotal, SystemTrayService &tray, DesktopWindowService &window, TaskbarOverlay &overlay,
                                         QObject *parent)
    : QObject(parent), _unreadTotal(std::move(unreadTotal)), _tray(tray), _window(window), _overlay(overlay)
{
}

QCoro::Task<> TaskbarBadgeService::updateBadge()
{
    try {
        int count = 0;
        try {
            count = _unreadTotal();
        } catch (...) {
            qCDebug(lcShell).noquote() << QStringLiteral("Error calculating unread count: ") + describeException(std::current_exception());
        }
        _tray.updateUnreadIndicator(count);
        if (count == _lastCount)
            co_return;
        qCDebug(lcShell).noquote() << QStringLiteral("📊 Updating badge with unread count: ") + QString::number(count);
        if (_updateWindowsBadge(count))
            _lastCount = count;
    } catch (...) {
        qCDebug(lcShell).noquote() << QStringLiteral("Error updating taskbar badge: ") + describeException(std::current_exception());
    }
}

bool TaskbarBadgeService::_updateWindowsBadge(int count)
{
    try {
        if (count == 0) {
            _overlay.clearOverlay();
            qCDebug(lcShell).noquote() << QStringLiteral("📊 Windows taskbar badge cleared");
            return true;
        }
        if (_window.window().isSkipTaskbar()) {
            qCDebug(lcShell).noquote() << QStringLiteral("📊 Windows taskbar badge skipped (app hidden from taskbar — see tray icon)");
            return false;
        }
        const QString path = BadgeIconGenerator::generateBadgeIcon(count);
        const bool exists = QFileInfo::exists(path);
        if (!exists) {
            qCDebug(lcShell).noquote() << QStringLiteral("⚠️ Badge icon file does not exist: ") + path;
            return false;
        }
        if (!path.toLower().endsWith(QStringLiteral(".png"))) {
            qCDebug(lcShell).noquote() << QStringLiteral("⚠️ Badge icon must be .png for the launcher: ") + path;
            return false;
        }
        _overlay.setOverlay(count, path);
        qCDebug(lcShell).noquote() << QStringLiteral("📊 Windows taskbar badge updated: %1 %2 exists=%3")
                                  .arg(BadgeIconGenerator::badgeText(count), path, exists ? QStringLiteral("true") : QStringLiteral("false"));
        return true;
    } catch (...) {
        qCDebug(lcShell).noquote() << QStringLiteral("❌ Error updating Windows taskbar badge: ") + describeException(std::current_exception());
        return false;
    }
}

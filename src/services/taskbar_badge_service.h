#pragma once

#include <QCoroTask>
#include <QObject>

#include <functional>

class DesktopWindowService;
class SystemTrayService;
class TaskbarOverlay;

// Mirrors the sidebar's unread total into the tray's title and tooltip and the taskbar badge.
// The count counts as shown only once the badge really went out (cleared or drawn while the
// window is on the taskbar); a count skipped while the window sat in the tray is drawn when the
// window returns. No failure reaches the caller.
class TaskbarBadgeService : public QObject {
    Q_OBJECT
public:
    // The sidebar's unread total, asked on every update; may throw (counted as none then).
    using UnreadTotal = std::function<int()>;

    TaskbarBadgeService(UnreadTotal unreadTotal, SystemTrayService &tray, DesktopWindowService &window, TaskbarOverlay &overlay,
                        QObject *parent = nullptr);

    [[nodiscard]] QCoro::Task<> updateBadge();
    [[nodiscard]] int lastCount() const { return _lastCount; }

private:
    // True when the taskbar now shows `count`.
    bool _updateWindowsBadge(int count);

    UnreadTotal _unreadTotal;
    SystemTrayService &_tray;
    DesktopWindowService &_window;
    TaskbarOverlay &_overlay;
    int _lastCount = 0;
};

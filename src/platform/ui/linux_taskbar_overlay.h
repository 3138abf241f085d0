#pragma once

#include "platform/taskbar_overlay.h"

#include <QDBusConnection>
#include <QIcon>
#include <QPointer>
#include <QWidget>

// The Linux taskbar badge: the count goes out as the launcher-entry signal that docks and
// panels read (`com.canonical.Unity.LauncherEntry` Update with "count" and "count-visible"),
// and the badge picture is laid over the window icon's lower right corner.
class LinuxTaskbarOverlay final : public TaskbarOverlay {
    Q_OBJECT
public:
    static constexpr const char *kInterface = "com.canonical.Unity.LauncherEntry";
    static constexpr const char *kPath = "/com/canonical/unity/launcherentry/corvessa";

    LinuxTaskbarOverlay(QWidget *window, QString desktopFile, QDBusConnection bus = QDBusConnection::sessionBus(),
                        QObject *parent = nullptr);

    void setOverlay(int count, const QString &iconPath) override;
    void clearOverlay() override;

    // The window icon with the badge picture over its lower right quarter.
    static QIcon compose(const QIcon &base, const QImage &badge);

private:
    void announce(int count, bool visible);

    QPointer<QWidget> _window;
    QString _appUri;
    QDBusConnection _bus;
    QIcon _baseIcon;
};

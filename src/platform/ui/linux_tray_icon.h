#pragma once

#include "platform/tray_icon.h"

#include <memory>

class QMenu;
class QSystemTrayIcon;

// The tray through QSystemTrayIcon, which on Linux speaks the StatusNotifier protocol. The
// StatusNotifier item has no text beside the icon, so the title is kept for readers and the
// tooltip carries the unread count.
class LinuxTrayIcon final : public TrayIcon {
    Q_OBJECT
public:
    explicit LinuxTrayIcon(QObject *parent = nullptr);
    ~LinuxTrayIcon() override;

    bool create(const QString &iconPath) override;
    void setMenu(QList<TrayMenuItem> items) override;
    void popUpMenu() override;
    void setTitle(const QString &title) override { _title = title; }
    void setToolTip(const QString &toolTip) override;
    void remove() override;
    bool isShown() const override;

    [[nodiscard]] const QString &title() const { return _title; }
    [[nodiscard]] QSystemTrayIcon *icon() const { return _icon.get(); }
    [[nodiscard]] QMenu *menu() const { return _menu.get(); }

    // The icon used when the packaged one cannot be loaded: a drawn round mark.
    static QIcon fallbackIcon();

private:
    std::unique_ptr<QSystemTrayIcon> _icon;
    std::unique_ptr<QMenu> _menu;
    QString _title;
};

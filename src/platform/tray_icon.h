#pragma once

#include <QObject>
#include <QString>

#include <functional>

// What the user did to the tray icon.
enum class TrayEvent { Click, DoubleClick, RightClick };

// One entry of the tray's context menu; an entry without a label is a separator.
struct TrayMenuItem {
    QString label;
    std::function<void()> action;

    [[nodiscard]] bool isSeparator() const { return label.isEmpty(); }
};

// The notification-area icon. Lives on the UI thread. create() answers false when the desktop
// offers no tray (no StatusNotifier host); the caller may try again later.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] virtual bool create(const QString &iconPath) = 0;
    virtual void setMenu(QList<TrayMenuItem> items) = 0;
    virtual void popUpMenu() = 0;
    virtual void setTitle(const QString &title) = 0;
    virtual void setToolTip(const QString &toolTip) = 0;
    // Takes the icon off the tray for good (quit).
    virtual void remove() = 0;
    // True while the icon is really on a tray the user can reach.
    [[nodiscard]] virtual bool isShown() const = 0;

Q_SIGNALS:
    void activated(TrayEvent event);
};

#pragma once

#include <QColor>
#include <QObject>

class TrayIcon;
class WindowControl;

// Shows the main window, sends it to the tray and makes its frame follow the theme.
// UI thread only; failures are logged, never passed on.
class DesktopWindowService : public QObject {
    Q_OBJECT
public:
    // `tray` tells whether a tray icon is really on screen; without one the window is never hidden.
    DesktopWindowService(WindowControl &window, const TrayIcon &tray, QObject *parent = nullptr);

    // Back on the taskbar, restored when minimised, shown and focused.
    void showMainWindow();
    // Off the taskbar and hidden when the tray icon can bring it back; minimised otherwise, so
    // the program is never left running with no window and no icon.
    void hideToTray();
    void syncTitleBarTheme(bool dark, const QColor &colour);

    [[nodiscard]] WindowControl &window() const { return _window; }

Q_SIGNALS:
    // The window came back to the taskbar from the tray.
    void returnedToTaskbar();

private:
    WindowControl &_window;
    const TrayIcon &_tray;
};

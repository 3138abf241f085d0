#pragma once

#include <QObject>

class DesktopWindowService;
class TrayIcon;

// The tray icon with its menu ("Open Corvessa" while the window is hidden or minimised, "Hide to
// tray" while it is on screen, and "Quit Corvessa") and the unread
// count in its title and tooltip. initialize() may be called any number of times; it installs
// the icon once and tries again later while the desktop offers no tray.
class SystemTrayService : public QObject {
    Q_OBJECT
public:
    SystemTrayService(TrayIcon &tray, DesktopWindowService &window, QObject *parent = nullptr);

    void initialize();
    void updateUnreadIndicator(int count);

    [[nodiscard]] bool isInitialized() const { return _initialized; }
    // True while the icon is really on a tray, so the window may hide behind it.
    [[nodiscard]] bool isShown() const;

    // The packaged tray icon beside the executable, else the relative fallback picture.
    [[nodiscard]] static QString iconPath();

    // Ends the program: "Quit Corvessa", Ctrl+Q, and the close button when no tray is shown.
    void quitApp();

private:
    void refreshMenu();

    TrayIcon &_tray;
    DesktopWindowService &_window;
    bool _initialized = false;
};

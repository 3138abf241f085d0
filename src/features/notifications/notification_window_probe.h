#pragma once

#include <QPointer>
#include <QWindow>

// The questions the should-notify rule asks about the main window. Each may throw; the rule then
// counts the answer as "announce".
class NotificationWindowProbe {
public:
    virtual ~NotificationWindowProbe() = default;
    [[nodiscard]] virtual bool isMinimized() const = 0;
    [[nodiscard]] virtual bool isVisible() const = 0;
    [[nodiscard]] virtual bool isSkipTaskbar() const = 0;
    [[nodiscard]] virtual bool isFocused() const = 0;
};

// Answers from the main window the root view registers; before that, there is no window to see a
// message in, so it reads as not visible.
class MainWindowProbe final : public NotificationWindowProbe {
public:
    void setWindow(QWindow *window) { _window = window; }

    bool isMinimized() const override { return _window && _window->windowStates().testFlag(Qt::WindowMinimized); }
    bool isVisible() const override { return _window && _window->isVisible(); }
    // Tool windows have no taskbar button: that is how a window hidden to the tray looks.
    bool isSkipTaskbar() const override { return _window && _window->flags().testFlag(Qt::Tool); }
    bool isFocused() const override { return _window && _window->isActive(); }

private:
    QPointer<QWindow> _window;
};

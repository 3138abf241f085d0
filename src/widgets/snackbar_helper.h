#pragma once

#include "widgets/toast_pill.h"

#include <QPointer>

class Clock;

// The one way screens tell the user that something succeeded or failed: a toast near the bottom
// of the window, above every page. At most one toast is on screen: a new one removes the
// previous one at once. All operations are static, run on the UI thread and never throw; the
// timers run on the clock the program hands over with setClock().
class SnackbarHelper {
public:
    static constexpr qint64 kSuccessMs = 2000;
    static constexpr qint64 kInfoMs = 3000;
    static constexpr qint64 kWarningMs = 3000;
    static constexpr qint64 kErrorMs = 4000;
    // A toast shown for this long or longer gets no timer.
    static constexpr qint64 kNoTimerFromMs = 24LL * 60 * 60 * 1000;

    static void showSuccess(QWidget *context, const QString &message, std::optional<ToastAction> action = std::nullopt,
                            qint64 durationMs = kSuccessMs);
    static void showInfo(QWidget *context, const QString &message);
    static void showWarning(QWidget *context, const QString &message);
    // Error toasts carry "Dismiss", which only closes them.
    static void showError(QWidget *context, const QString &message);

    // For code without a widget at hand (background uploads): shown in the root window, or not
    // at all when no root window is set.
    static void showErrorGlobal(const QString &message);
    static void showSuccessGlobal(const QString &message);

    // The window that hosts toasts whose own widget has gone or closed (set by the root view).
    static void setRootWindow(QWidget *window);
    // The clock the toasts' timers run on (set by the composition root, a test's fake clock in
    // tests); nullptr goes back to the system clock.
    static void setClock(Clock *clock);
    // Removes the toast on screen at once, without its exit (the window is going away).
    static void removeCurrent();
    // The toast on screen and not yet leaving, if any.
    [[nodiscard]] static ToastPill *activeToast();

private:
    static void _show(QWidget *context, const QString &message, ToastIcon icon, QRgb accent, qint64 durationMs,
                      std::optional<ToastAction> action);
    static void _dismissCurrent(bool immediate = false);
    [[nodiscard]] static QWidget *_overlay(QWidget *context);
};

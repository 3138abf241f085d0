/*
 * Shows toasts one at a time and takes them down by timer, by click or on request. The public
 * calls choose icon, colour and duration and end in _show, which finds a window, removes the
 * active toast, then creates the pill with its record and timer. A record passes from active to
 * leaving to removed: dismissToast starts the exit and frees the active slot, removeToast finishes
 * it. The slots, root window and clock are shared by all callers and kept in one static struct.
 */
#include "widgets/snackbar_helper.h"

#include "core/async/clock.h"

#include <memory>

namespace {
// One presented toast. Timer callbacks hold it weakly; the pill's own dismiss callback holds it
// strongly, so it lives exactly as long as its pill.
struct ToastRecord {
    QPointer<ToastPill> pill;
    // Set once and never cleared; it turns later dismissals and timer callbacks for this toast
    // into no-ops.
    bool removed = false;
    std::unique_ptr<Clock::Timer> exitTimer;
};

struct ToastSlots {
    std::shared_ptr<ToastRecord> active;
    std::unique_ptr<Clock::Timer> autoDismiss;
    QPointer<QWidget> rootWindow;
    Clock *clock = nullptr;
};

ToastSlots &toastSlots()
{
    static ToastSlots s;
    return s;
}

// Asked each time a timer starts, so a newly set clock affects only later timers. The installed
// clock is not owned and must outlive its use here.
Clock &toastClock()
{
    static SystemClock system;
    Clock *installed = toastSlots().clock;
    return installed ? *installed : system;
}

void removeToast(const std::shared_ptr<ToastRecord> &record)
{
    if (record->removed)
        return;
    record->removed = true;
    if (record->pill) {
        // Hiding takes effect at once, while deletion waits for the event loop, so a pill is not
        // destroyed under a handler of its own that is still running.
        record->pill->hide();
        record->pill->deleteLater();
    }
}

void dismissToast(const std::shared_ptr<ToastRecord> &record)
{
    if (record->removed)
        return;
    ToastSlots &s = toastSlots();
    s.autoDismiss.reset();
    // Frees the slot before the exit plays: activeToast() no longer reports this toast, and a new
    // one can appear while it fades.
    if (s.active == record)
        s.active.reset();
    // The pill may already have been destroyed with its host window; there is nothing to animate,
    // so the record is just marked removed.
    if (!record->pill) {
        removeToast(record);
        return;
    }
    record->pill->hideAnimated();
    // Waits as long as the pill's exit animation runs. A strong capture would make a cycle, since
    // the record owns the timer that holds the callback.
    record->exitTimer = toastClock().singleShot(ToastPill::kExitMs, record->pill, [weak = std::weak_ptr<ToastRecord>(record)] {
        if (auto r = weak.lock())
            removeToast(r);
    });
}
} // namespace

void SnackbarHelper::showSuccess(QWidget *context, const QString &message, std::optional<ToastAction> action, qint64 durationMs)
{
    _show(context, message, ToastIcon::checkCircle, 0xFF4CAF50, durationMs, std::move(action));
}

void SnackbarHelper::showInfo(QWidget *context, const QString &message)
{
    _show(context, message, ToastIcon::infoOutline, 0xFF64B5F6, kInfoMs, std::nullopt);
}

void SnackbarHelper::showWarning(QWidget *context, const QString &message)
{
    _show(context, message, ToastIcon::warningTriangle, 0xFFFFB74D, kWarningMs, std::nullopt);
}

void SnackbarHelper::showError(QWidget *context, const QString &message)
{
    // The pill runs its own dismissal before this action, so _dismissCurrent normally finds the
    // slot already empty and returns.
    ToastAction dismiss{QStringLiteral("Dismiss"), QColor::fromRgba(0xB3FFFFFF), [] { _dismissCurrent(); }};
    _show(context, message, ToastIcon::errorOutline, 0xFFEF5350, kErrorMs, std::move(dismiss));
}

void SnackbarHelper::showErrorGlobal(const QString &message)
{
    if (QWidget *root = toastSlots().rootWindow)
        showError(root, message);
}

void SnackbarHelper::showSuccessGlobal(const QString &message)
{
    if (QWidget *root = toastSlots().rootWindow)
        showSuccess(root, message);
}

void SnackbarHelper::setRootWindow(QWidget *window)
{
    toastSlots().rootWindow = window;
}

void SnackbarHelper::setClock(Clock *clock)
{
    toastSlots().clock = clock;
}

ToastPill *SnackbarHelper::activeToast()
{
    const auto &active = toastSlots().active;
    return active ? active->pill.data() : nullptr;
}

void SnackbarHelper::removeCurrent()
{
    _dismissCurrent(true);
}

// A null result makes _show drop the message. The root window is taken without checking that it is
// visible.
QWidget *SnackbarHelper::_overlay(QWidget *context)
{
    // A screen that has closed may still exist for a while; a toast in its hidden window would
    // never be seen, so it goes to the root window like one from a screen already gone.
    if (context && context->window()->isVisible())
        return context->window();
    if (QWidget *root = toastSlots().rootWindow)
        return root->window();
    return nullptr;
}

void SnackbarHelper::_show(QWidget *context, const QString &message, ToastIcon icon, QRgb accent, qint64 durationMs,
                           std::optional<ToastAction> action)
{
    QWidget *overlay = _overlay(context);
    if (!overlay)
        return;
    // Comes after the window check, so a message with nowhere to go leaves the present toast
    // alone.
    _dismissCurrent(true);

    auto record = std::make_shared<ToastRecord>();
    auto *pill = new ToastPill(overlay, message, icon, QColor::fromRgba(accent), std::move(action), [record] { dismissToast(record); });
    record->pill = pill;
    ToastSlots &s = toastSlots();
    s.active = record;
    pill->show();
    pill->raise();
    if (durationMs < kNoTimerFromMs) {
        s.autoDismiss = toastClock().singleShot(durationMs, pill, [weak = std::weak_ptr<ToastRecord>(record)] {
            if (auto r = weak.lock())
                dismissToast(r);
        });
    }
}

void SnackbarHelper::_dismissCurrent(bool immediate)
{
    ToastSlots &s = toastSlots();
    if (!s.active)
        return;
    // The local copy is needed: dismissToast takes its record by reference and clears s.active,
    // which would empty the very pointer it is using.
    const std::shared_ptr<ToastRecord> record = std::move(s.active);
    s.active.reset();
    s.autoDismiss.reset();
    if (immediate)
        removeToast(record);
    else
        dismissToast(record);
}

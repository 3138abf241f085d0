/*
 * Keeps toasts in memory and counts calls, failing on demand before anything is stored.
 */
#include "platform/notifications/fake_desktop_notifier.h"

QCoro::Task<> FakeDesktopNotifier::initialize(DesktopNotifierSettings settings, ActivationHandler onActivated)
{
    ++_initializations;
    // A failed call is counted but leaves the earlier settings and handler in place.
    if (_failInitialize)
        throw NotificationException(QStringLiteral("notification service unavailable"));
    _settings = std::move(settings);
    _onActivated = std::move(onActivated);
    co_return;
}

QCoro::Task<qint64> FakeDesktopNotifier::show(DesktopToast toast)
{
    ++_attempts;
    // A refused toast uses up no id: after refuseNext(2) on a new object, two calls throw and the
    // third returns 1.
    if (_refusals > 0) {
        --_refusals;
        throw NotificationException(QStringLiteral("toast refused"));
    }
    const qint64 id = _nextId++;
    _shown.append(Shown{id, std::move(toast)});
    Q_EMIT toastShown(id);
    co_return id;
}

void FakeDesktopNotifier::activate(const DesktopToastActivation &activation) const
{
    if (_onActivated)
        _onActivated(activation);
}

void FakeDesktopNotifier::clear()
{
    // The id sequence and any refusals still due carry on.
    _shown.clear();
    _attempts = 0;
}

#pragma once

#include "platform/notifications/desktop_notifier.h"

#include <QList>

// A desktop notifier that records what it is asked to show, for tests. It can refuse the next
// toasts or the initialisation, and play activations back to the handler.
class FakeDesktopNotifier final : public DesktopNotifier {
    Q_OBJECT
public:
    struct Shown {
        qint64 id = 0;
        DesktopToast toast;
    };

    using DesktopNotifier::DesktopNotifier;

    QCoro::Task<> initialize(DesktopNotifierSettings settings, ActivationHandler onActivated) override;
    QCoro::Task<qint64> show(DesktopToast toast) override;

    void failInitialize(bool fail) { _failInitialize = fail; }
    // The next `count` calls of show() throw.
    void refuseNext(int count) { _refusals = count; }
    void activate(const DesktopToastActivation &activation) const;

    [[nodiscard]] const QList<Shown> &shown() const { return _shown; }
    [[nodiscard]] int attempts() const { return _attempts; }
    [[nodiscard]] int initializations() const { return _initializations; }
    [[nodiscard]] const DesktopNotifierSettings &settings() const { return _settings; }
    void clear();

Q_SIGNALS:
    void toastShown(qint64 id);

private:
    DesktopNotifierSettings _settings;
    ActivationHandler _onActivated;
    QList<Shown> _shown;
    qint64 _nextId = 1;
    int _refusals = 0;
    int _attempts = 0;
    int _initializations = 0;
    bool _failInitialize = false;
};

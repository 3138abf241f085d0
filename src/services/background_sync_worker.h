#pragma once

#include "core/providers/provider_container.h"
#include "platform/connectivity/connectivity_source.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>

class Clock;

// The catch-up worker: drains the outbox, then runs the inbox catch-up, at most once a minute
// unless forced. It works only once attached (by the root view after its first frame, or by
// the post-sign-in bootstrap). Once initialised it also runs when the network comes back. The
// outbox drain and the catch-up are plugged in by the composition root; a step not plugged in
// is skipped. Never fails to its caller. The last run time lives for the process: an account
// change does not reset the throttle.
class BackgroundSyncWorker : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMinIntervalMs = 60'000;

    BackgroundSyncWorker(const Clock &clock, ConnectivitySource &connectivity) : _clock(clock), _connectivity(connectivity) {}

    void attach() { _attached = true; }
    [[nodiscard]] bool isAttached() const { return _attached; }
    // Once per process: listens to the network and syncs at once; later calls do nothing.
    void initialize();
    [[nodiscard]] QCoro::Task<> triggerSync(bool force = false);

    void setOutboxSync(std::function<QCoro::Task<>()> step) { _outboxSync = std::move(step); }
    void setCatchUpSync(std::function<QCoro::Task<>(bool force)> step) { _catchUpSync = std::move(step); }

private:
    void onConnectivity(const ConnectionReport &report);

    const Clock &_clock;
    ConnectivitySource &_connectivity;
    bool _attached = false;
    bool _initialized = false;
    std::optional<qint64> _lastCompletedMs;
    std::optional<ConnectionReport> _lastReport;
    QMetaObject::Connection _connectivitySubscription;
    std::function<QCoro::Task<>()> _outboxSync;
    std::function<QCoro::Task<>(bool)> _catchUpSync;
};

extern const Provider<BackgroundSyncWorker> backgroundSyncWorkerProvider;

#pragma once

#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>

class Clock;

// The catch-up worker: drains the outbox, then runs the inbox catch-up, at most once a minute
// unless forced. It works only once attached (by the root view after its first frame, or by
// the post-sign-in bootstrap). The outbox drain and the catch-up are plugged in by the
// composition root; a step not plugged in is skipped. Never fails to its caller.
class BackgroundSyncWorker : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMinIntervalMs = 60'000;

    explicit BackgroundSyncWorker(const Clock &clock) : _clock(clock) {}

    void attach() { _attached = true; }
    [[nodiscard]] bool isAttached() const { return _attached; }
    // Once per process: the first sync at once; later calls do nothing.
    void initialize();
    [[nodiscard]] QCoro::Task<> triggerSync(bool force = false);

    void setOutboxSync(std::function<QCoro::Task<>()> step) { _outboxSync = std::move(step); }
    void setCatchUpSync(std::function<QCoro::Task<>(bool force)> step) { _catchUpSync = std::move(step); }

private:
    const Clock &_clock;
    bool _attached = false;
    bool _initialized = false;
    std::optional<qint64> _lastCompletedMs;
    std::function<QCoro::Task<>()> _outboxSync;
    std::function<QCoro::Task<>(bool)> _catchUpSync;
};

extern const Provider<BackgroundSyncWorker> backgroundSyncWorkerProvider;

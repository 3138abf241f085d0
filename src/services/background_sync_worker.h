#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>

class ProviderContainer;

// The process-wide catch-up worker: drains the outbox, then runs the inbox catch-up, at most
// once a minute unless forced. It works only once the root view attached the app container.
// The outbox drain and the catch-up are plugged in by the features that own them; a step not
// plugged in is skipped. Never fails to its caller.
class BackgroundSyncWorker : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMinIntervalMs = 60'000;

    static BackgroundSyncWorker &instance();

    void attach(ProviderContainer *container) { _container = container; }
    [[nodiscard]] bool isAttached() const { return _container != nullptr; }
    // Once per process: the first sync at once; later calls do nothing.
    void initialize();
    [[nodiscard]] QCoro::Task<> triggerSync(bool force = false);

    void setOutboxSync(std::function<QCoro::Task<>()> step) { _outboxSync = std::move(step); }
    void setCatchUpSync(std::function<QCoro::Task<>(bool force)> step) { _catchUpSync = std::move(step); }

private:
    ProviderContainer *_container = nullptr;
    bool _initialized = false;
    std::optional<qint64> _lastCompletedMs;
    std::function<QCoro::Task<>()> _outboxSync;
    std::function<QCoro::Task<>(bool)> _catchUpSync;
};

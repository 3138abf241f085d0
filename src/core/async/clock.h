#pragma once

#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <functional>
#include <memory>

// Injectable time. Product code takes "now", one-shot delays, repeating timers and awaited
// sleeps from the clock it was given (clockProvider); tests override it with a FakeClock and
// advance virtual time instead of sleeping. All callbacks run on the thread that owns `context`, and are dropped when it dies.
class Clock {
public:
    virtual ~Clock() = default;

    // A started timer; stop() or destroying the handle cancels it.
    class Timer {
    public:
        virtual ~Timer() = default;
        virtual void stop() = 0;
        // Starts the countdown again from now with the timer's own interval, also after it
        // fired or was stopped; cheaper than dropping the timer for a new one.
        virtual void restart() = 0;
        [[nodiscard]] virtual bool isActive() const = 0;
    };

    [[nodiscard]] virtual QDateTime now() const = 0;
    [[nodiscard]] qint64 nowMs() const { return now().toMSecsSinceEpoch(); }

    // Runs `fn` once after `ms`, unless the handle is dropped or `context` dies first.
    [[nodiscard]] virtual std::unique_ptr<Timer> singleShot(qint64 ms, QObject *context, std::function<void()> fn) = 0;
    // Runs `fn` every `ms` until stopped.
    [[nodiscard]] virtual std::unique_ptr<Timer> repeating(qint64 ms, QObject *context, std::function<void()> fn) = 0;

    // co_await clock.sleep(500) suspends for that long (virtual time under a FakeClock).
    [[nodiscard]] QCoro::Task<> sleep(qint64 ms);
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    std::unique_ptr<Timer> singleShot(qint64 ms, QObject *context, std::function<void()> fn) override;
    std::unique_ptr<Timer> repeating(qint64 ms, QObject *context, std::function<void()> fn) override;
};

// The program's clock: the system's.
extern const Provider<Clock> clockProvider;

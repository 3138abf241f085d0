/*
 * Provides timers on top of QTimer and a coroutine sleep on top of those timers. sleep() awaits a
 * SleepAwaiter, which asks the clock for a one-shot and resumes the coroutine when it fires.
 * Because it goes through the virtual singleShot(), another Clock also controls how sleeps end.
 */
#include "core/async/clock.h"

#include <QTimer>

namespace {

class QtTimer final : public Clock::Timer {
public:
    // Starts at once, so the timer is already running when the caller receives it.
    QtTimer(qint64 ms, bool repeat, QObject *context, std::function<void()> fn)
    {
        _timer.setSingleShot(!repeat);
        _timer.setInterval(static_cast<int>(ms));
        QPointer<QObject> guard(context);
        QObject::connect(&_timer, &QTimer::timeout, context, [guard, fn = std::move(fn)] {
            if (guard)
                fn();
        });
        _timer.start();
    }
    void stop() override { _timer.stop(); }
    void restart() override { _timer.start(); }
    bool isActive() const override { return _timer.isActive(); }

private:
    QTimer _timer;
};

// Awaitable that resumes the coroutine when the clock's one-shot fires.
struct SleepAwaiter {
    Clock &clock;
    qint64 ms;
    std::unique_ptr<QObject> anchor = std::make_unique<QObject>();
    std::unique_ptr<Clock::Timer> timer;

    SleepAwaiter(Clock &c, qint64 delay) : clock(c), ms(delay) {}
    // A zero or negative delay continues without suspending or creating a timer.
    bool await_ready() const noexcept { return ms <= 0; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        // The timer is kept in the awaiter: dropping the returned pointer would destroy it, and
        // the coroutine would never be resumed.
        timer = clock.singleShot(ms, anchor.get(), [handle] { handle.resume(); });
    }
    void await_resume() noexcept {}
};

} // namespace

QCoro::Task<> Clock::sleep(qint64 ms)
{
    co_await SleepAwaiter(*this, ms);
}

std::unique_ptr<Clock::Timer> SystemClock::singleShot(qint64 ms, QObject *context, std::function<void()> fn)
{
    return std::make_unique<QtTimer>(ms, false, context, std::move(fn));
}

std::unique_ptr<Clock::Timer> SystemClock::repeating(qint64 ms, QObject *context, std::function<void()> fn)
{
    return std::make_unique<QtTimer>(ms, true, context, std::move(fn));
}

const Provider<Clock> clockProvider("clockProvider", [](ProviderContainer &) -> std::unique_ptr<Clock> {
    return std::make_unique<SystemClock>();
});

#pragma once

#include "core/async/clock.h"

#include <map>

// Virtual time for tests: nothing fires until advance() moves the clock past a deadline.
// Timers fire in deadline order; a repeating timer fires once per period crossed.
class FakeClock final : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime::fromSecsSinceEpoch(1'800'000'000));
    ~FakeClock() override;

    QDateTime now() const override { return _now; }
    std::unique_ptr<Timer> singleShot(qint64 ms, QObject *context, std::function<void()> fn) override;
    std::unique_ptr<Timer> repeating(qint64 ms, QObject *context, std::function<void()> fn) override;

    void advance(qint64 ms);
    void setNow(const QDateTime &now)
    {
        _now = now;
        _nowMs = now.toMSecsSinceEpoch();
    }
    [[nodiscard]] int pendingTimers() const { return static_cast<int>(_entries.size()); }

private:
    struct Entry;
    class Handle;
    friend class Handle;

    std::unique_ptr<Timer> add(qint64 ms, bool repeat, QObject *context, std::function<void()> fn);

    QDateTime _now;
    // The same instant as a number: timers are set per event, and reading a local QDateTime as
    // epoch milliseconds goes through the system's time-zone functions every time.
    qint64 _nowMs;
    quint64 _nextId = 1;
    std::map<quint64, std::shared_ptr<Entry>> _entries;
    // Timers may outlive the clock (a process-wide service started under one test's clock is
    // destroyed at exit): their handles check this token before touching the clock.
    std::shared_ptr<const bool> _alive = std::make_shared<const bool>(true);
};

/*
 * Runs timers on virtual time. Both factories put an entry under a fresh id in the clock's map and
 * return a handle that erases or re-adds it by that id; advance() then fires due entries one at a
 * time, setting the time to each deadline before its callback runs.
 */
#include "core/async/fake_clock.h"

#include <QPointer>

struct FakeClock::Entry {
    qint64 deadline;
    qint64 interval;
    qint64 period; // 0 for one-shot
    QPointer<QObject> context;
    std::function<void()> fn;
};

class FakeClock::Handle final : public Clock::Timer {
public:
    Handle(FakeClock *clock, quint64 id, std::shared_ptr<Entry> entry) : _clock(clock), _alive(clock->_alive), _id(id), _entry(std::move(entry)) {}
    ~Handle() override { stop(); }
    void stop() override
    {
        if (!_alive.expired())
            _clock->_entries.erase(_id);
    }
    void restart() override
    {
        if (_alive.expired())
            return;
        // Inside a callback the time is the firing deadline, not the end of the advance: a 30 ms
        // one-shot restarting itself during advance(100) fires at 30, 60 and 90.
        _entry->deadline = _clock->_nowMs + _entry->interval;
        _clock->_entries[_id] = _entry;
    }
    bool isActive() const override { return !_alive.expired() && _clock->_entries.count(_id) > 0; }

private:
    FakeClock *_clock;
    std::weak_ptr<const bool> _alive;
    quint64 _id;
    std::shared_ptr<Entry> _entry;
};

FakeClock::FakeClock(QDateTime start) : _now(std::move(start)), _nowMs(_now.toMSecsSinceEpoch()) {}

FakeClock::~FakeClock() = default;

std::unique_ptr<Clock::Timer> FakeClock::singleShot(qint64 ms, QObject *context, std::function<void()> fn)
{
    return add(ms, false, context, std::move(fn));
}

std::unique_ptr<Clock::Timer> FakeClock::repeating(qint64 ms, QObject *context, std::function<void()> fn)
{
    return add(ms, true, context, std::move(fn));
}

std::unique_ptr<Clock::Timer> FakeClock::add(qint64 ms, bool repeat, QObject *context, std::function<void()> fn)
{
    const quint64 id = _nextId++;
    // A period of 0 marks a one-shot, so a repeating timer of 0 ms gets 1.
    const qint64 period = std::max<qint64>(ms, repeat ? 1 : 0);
    auto entry = std::make_shared<Entry>(Entry{_nowMs + ms, ms, repeat ? period : 0, context, std::move(fn)});
    _entries[id] = entry;
    return std::make_unique<Handle>(this, id, std::move(entry));
}

void FakeClock::advance(qint64 ms)
{
    const qint64 target = _nowMs + ms;
    for (;;) {
        // Pick the earliest due entry each round: callbacks may add or cancel timers.
        auto due = _entries.end();
        for (auto it = _entries.begin(); it != _entries.end(); ++it) {
            // The strict comparison lets the lower id, the timer created first, win equal
            // deadlines.
            if (it->second->deadline <= target && (due == _entries.end() || it->second->deadline < due->second->deadline))
                due = it;
        }
        if (due == _entries.end())
            break;
        const quint64 id = due->first;
        // Shared, so the callback outlives its own erasure if it drops its handle.
        std::shared_ptr<Entry> entry = due->second;
        _nowMs = std::max(entry->deadline, _nowMs);
        _now = QDateTime::fromMSecsSinceEpoch(_nowMs);
        // Rescheduled or erased before the callback runs, so that a stop() or restart() made
        // inside it has the last word.
        if (entry->period > 0)
            entry->deadline += entry->period;
        else
            _entries.erase(id);
        if (entry->context)
            entry->fn();
        else
            _entries.erase(id);
    }
    _nowMs = target;
    _now = QDateTime::fromMSecsSinceEpoch(target);
}

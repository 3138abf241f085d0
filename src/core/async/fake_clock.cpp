#include "core/async/fake_clock.h"

#include <QPointer>

struct FakeClock::Entry {
    qint64 deadline;
    qint64 period; // 0 for one-shot
    QPointer<QObject> context;
    std::function<void()> fn;
};

class FakeClock::Handle final : public Clock::Timer {
public:
    Handle(FakeClock *clock, quint64 id) : _clock(clock), _alive(clock->_alive), _id(id) {}
    ~Handle() override { stop(); }
    void stop() override
    {
        if (!_alive.expired())
            _clock->_entries.erase(_id);
    }
    bool isActive() const override { return !_alive.expired() && _clock->_entries.count(_id) > 0; }

private:
    FakeClock *_clock;
    std::weak_ptr<const bool> _alive;
    quint64 _id;
};

FakeClock::FakeClock(QDateTime start) : _now(std::move(start)) {}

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
    const qint64 period = std::max<qint64>(ms, repeat ? 1 : 0);
    _entries[id] = std::make_shared<Entry>(Entry{_now.toMSecsSinceEpoch() + ms, repeat ? period : 0, context, std::move(fn)});
    return std::make_unique<Handle>(this, id);
}

void FakeClock::advance(qint64 ms)
{
    const qint64 target = _now.toMSecsSinceEpoch() + ms;
    for (;;) {
        // Pick the earliest due entry each round: callbacks may add or cancel timers.
        auto due = _entries.end();
        for (auto it = _entries.begin(); it != _entries.end(); ++it) {
            if (it->second->deadline <= target && (due == _entries.end() || it->second->deadline < due->second->deadline))
                due = it;
        }
        if (due == _entries.end())
            break;
        const quint64 id = due->first;
        std::shared_ptr<Entry> entry = due->second;
        _now = QDateTime::fromMSecsSinceEpoch(std::max(entry->deadline, _now.toMSecsSinceEpoch()));
        if (entry->period > 0)
            entry->deadline += entry->period;
        else
            _entries.erase(id);
        if (entry->context)
            entry->fn();
        else
            _entries.erase(id);
    }
    _now = QDateTime::fromMSecsSinceEpoch(target);
}

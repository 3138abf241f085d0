/*
 * Merges bursts of reload requests into one delayed reload, and derives the unviewed dot from the
 * loaded list.
 */
#include "features/status/status_lists.h"

#include "core/async/clock.h"

#include <algorithm>

StatusListsRefresh::StatusListsRefresh(Clock &clock, std::function<void()> reload) : _clock(clock), _reload(std::move(reload)) {}

StatusListsRefresh::~StatusListsRefresh() = default;

void StatusListsRefresh::request()
{
    // Later requests do not restart the wait: calls at 0, 100 and 250 ms share the reload due at
    // 300 ms.
    if (_pending && _pending->isActive())
        return;
    _pending = _clock.singleShot(kCoalesceMs, this, [this] { _reload(); });
}

bool statusListHasUnviewed(const AsyncValue<QList<StatusSummary>> &list)
{
    if (!list.hasValue() || list.hasError())
        return false;
    return std::any_of(list.data->cbegin(), list.data->cend(), [](const StatusSummary &s) { return s.hasUnviewed; });
}

void feedStatusNavUnviewed(FutureCell<QList<StatusSummary>> &list, StateCell<bool> &dot)
{
    const auto follow = [&list, &dot] {
        const bool on = statusListHasUnviewed(list.value());
        if (dot.value() != on)
            dot.set(on);
    };
    // With `dot` as context, the connection ends when either cell is destroyed, so the captured
    // references stay valid.
    QObject::connect(&list, &StateCellBase::changed, &dot, follow);
    follow();
}

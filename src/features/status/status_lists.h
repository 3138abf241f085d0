#pragma once

#include "core/async/clock.h"
#include "core/providers/state_cell.h"
#include "features/status/status_repository.h"

#include <QObject>

#include <memory>

class Clock;

// Reloads both status lists once for a burst of "status created" pushes: the first request arms
// a short timer on the clock, and those that arrive before it fires ride along. UI thread.
class StatusListsRefresh : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kCoalesceMs = 300;

    StatusListsRefresh(Clock &clock, std::function<void()> reload);
    ~StatusListsRefresh() override;

    void request();

private:
    Clock &_clock;
    std::function<void()> _reload;
    std::unique_ptr<Clock::Timer> _pending;
};

// Whether the rail's Status item shows its dot: some loaded person has something unviewed.
// Off while nothing is loaded and after a failed load; a reload keeps the shown answer.
[[nodiscard]] bool statusListHasUnviewed(const AsyncValue<QList<StatusSummary>> &list);
// Keeps `dot` following `list` from now on (and sets it at once).
void feedStatusNavUnviewed(FutureCell<QList<StatusSummary>> &list, StateCell<bool> &dot);

extern const Provider<StatusRepository> statusRepositoryProvider;
// Everybody's statuses in the service's order; kept for the container's life, reloaded on refresh().
extern const Provider<FutureCell<QList<StatusSummary>>> statusListProvider;
// The signed-in user's own statuses; same lifetime.
extern const Provider<FutureCell<MyStatus>> myStatusProvider;
// Reloads the two above; the realtime sync's "status created" goes through it.
extern const Provider<StatusListsRefresh> statusListsRefreshProvider;

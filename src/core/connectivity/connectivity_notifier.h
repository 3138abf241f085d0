#pragma once

#include "core/providers/state_cell.h"
#include "platform/connectivity/connectivity_source.h"

class SessionHook;

// The app-wide online flag that send paths read before sending. Starts true (online) until the
// first report arrives, then follows every report; an empty report counts as online. Each
// change from offline to online starts, without awaiting them, the outbox flush and a forced
// background sync exactly once. The report taken at creation never starts them.
class ConnectivityNotifier : public StateCell<bool> {
public:
    // The hooks outlive this object.
    ConnectivityNotifier(ConnectivitySource &source, SessionHook &outboxFlush, SessionHook &forcedBackgroundSync);

    [[nodiscard]] bool isOnline() const { return value(); }

    static bool resultsIndicateOnline(const ConnectionReport &report);

private:
    QCoro::Task<> init();
    void onReport(const ConnectionReport &report);

    ConnectivitySource &_source;
    SessionHook &_outboxFlush;
    SessionHook &_forcedBackgroundSync;
    bool _reportSeen = false; // a change arrived before the first check answered: keep it
};

extern const Provider<ConnectivityNotifier> connectivityProvider;

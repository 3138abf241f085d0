#include "core/connectivity/connectivity_notifier.h"

#include "core/session/session_hook.h"

namespace {

// The outbox keeps what it could not send for its next try; a failure here has nothing to add.
QCoro::Task<> flushQuietly(SessionHook *outbox)
{
    try {
        co_await outbox->run();
    } catch (...) {
    }
}

} // namespace

ConnectivityNotifier::ConnectivityNotifier(ConnectivitySource &source, SessionHook &outboxFlush, SessionHook &forcedBackgroundSync)
    : StateCell<bool>(true), _source(source), _outboxFlush(outboxFlush), _forcedBackgroundSync(forcedBackgroundSync)
{
    // Subscribed before the first check so no change can slip between the two; the connection
    // ends with this object.
    connect(&_source, &ConnectivitySource::reportChanged, this, &ConnectivityNotifier::onReport);
    launchGuarded(init(), QStringLiteral("ConnectivityNotifier init"));
}

bool ConnectivityNotifier::resultsIndicateOnline(const ConnectionReport &report)
{
    return report.isEmpty() || std::any_of(report.begin(), report.end(), [](ConnectionKind k) { return k != ConnectionKind::None; });
}

QCoro::Task<> ConnectivityNotifier::init()
{
    QPointer<ConnectivityNotifier> self(this);
    const ConnectionReport report = co_await _source.checkConnectivity();
    if (!stillAlive(self) || _reportSeen)
        co_return;
    // Watchers rebuild on every change: the first answer agreeing with the start value is none.
    if (resultsIndicateOnline(report) != value())
        set(resultsIndicateOnline(report));
}

void ConnectivityNotifier::onReport(const ConnectionReport &report)
{
    _reportSeen = true;
    const bool wasOffline = !value();
    const bool online = resultsIndicateOnline(report);
    if (online != value())
        set(online);
    if (!online || !wasOffline)
        return;
    launchGuarded(flushQuietly(&_outboxFlush), QStringLiteral("outbox flush"));
    launchGuarded(_forcedBackgroundSync.run(), QStringLiteral("forced background sync"));
}

#include "services/background_sync_worker.h"

#include "core/async/clock.h"
#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/logging/log_categories.h"

#include <QDebug>

#include <algorithm>

void BackgroundSyncWorker::initialize()
{
    if (_initialized)
        return;
    _initialized = true;
    qCDebug(lcSync).noquote() << QStringLiteral("✅ Desktop background sync worker initialized");
    QObject::disconnect(_connectivitySubscription);
    _connectivitySubscription = connect(&_connectivity, &ConnectivitySource::reportChanged, this, &BackgroundSyncWorker::onConnectivity);
    launchGuarded(triggerSync(), QStringLiteral("Desktop background sync"));
}

void BackgroundSyncWorker::onConnectivity(const ConnectionReport &report)
{
    if (_lastReport == report)
        return;
    _lastReport = report;
    // A report the system could not fill counts as connected.
    const bool connected = report.isEmpty() || std::any_of(report.cbegin(), report.cend(), [](ConnectionKind k) { return k != ConnectionKind::None; });
    if (!connected)
        return;
    qCDebug(lcSync).noquote() << QStringLiteral("🌐 Desktop network restored — triggering sync");
    launchGuarded(triggerSync(), QStringLiteral("Desktop background sync"));
}

QCoro::Task<> BackgroundSyncWorker::triggerSync(bool force)
{
    if (!_attached) {
        qCDebug(lcSync).noquote() << QStringLiteral("⏭️ Desktop sync skipped (worker not attached)");
        co_return;
    }
    const qint64 now = _clock.nowMs();
    if (!force && _lastCompletedMs) {
        const qint64 seconds = (now - *_lastCompletedMs) / 1000;
        if (seconds < kMinIntervalMs / 1000) {
            qCDebug(lcSync).noquote() << QStringLiteral("⏭️ Desktop sync throttled (last %1s ago)").arg(seconds);
            co_return;
        }
    }
    QPointer<BackgroundSyncWorker> self(this);
    if (_outboxSync) {
        try {
            co_await _outboxSync();
        } catch (...) {
            qCDebug(lcSync).noquote() << QStringLiteral("Desktop outbox sync: ") + describeException(std::current_exception());
        }
        if (!stillAlive(self))
            co_return;
    }
    try {
        if (_catchUpSync)
            co_await _catchUpSync(force);
        if (stillAlive(self))
            _lastCompletedMs = _clock.nowMs();
    } catch (...) {
        qCDebug(lcSync).noquote() << QStringLiteral("❌ Desktop background sync error: ") + describeException(std::current_exception());
    }
}

#include "services/background_sync_worker.h"

#include "core/async/clock.h"
#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/logging/log_categories.h"

#include <QDebug>

const Provider<BackgroundSyncWorker> backgroundSyncWorkerProvider("backgroundSyncWorkerProvider",
                                                                    [](ProviderContainer &c) { return std::make_unique<BackgroundSyncWorker>(c.read(clockProvider)); });

void BackgroundSyncWorker::initialize()
{
    if (_initialized)
        return;
    _initialized = true;
    launchGuarded(triggerSync(), QStringLiteral("Desktop background sync"));
    qCDebug(lcSync).noquote() << QStringLiteral("✅ Desktop background sync worker initialized");
}

QCoro::Task<> BackgroundSyncWorker::triggerSync(bool force)
{
    if (!_attached) {
        qCDebug(lcSync).noquote() << QStringLiteral("⏭️ Desktop sync skipped (worker not attached)");
        co_return;
    }
    const qint64 now = _clock.nowMs();
    if (!force && _lastCompletedMs && (now - *_lastCompletedMs) / 1000 < kMinIntervalMs / 1000) {
        qCDebug(lcSync).noquote() << QStringLiteral("⏭️ Desktop sync throttled");
        co_return;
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

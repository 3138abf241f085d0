#include "features/status/status_realtime_sync.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/logging/log_categories.h"

#include <QDebug>

QCoro::Task<> StatusRealtimeSync::initialize()
{
    if (_initialized)
        co_return;
    _initialized = true;
    QPointer<StatusRealtimeSync> self(this);
    try {
        if (!_subscribe)
            throw CorvessaException(QStringLiteral("realtime link not available"));
        co_await _subscribe();
    } catch (...) {
        qCDebug(lcSync).noquote() << QStringLiteral("❌ StatusRealtimeSync init failed: ") + describeException(std::current_exception());
        if (stillAlive(self))
            _initialized = false;
    }
}

const Provider<StatusRealtimeSync> statusRealtimeSyncProvider("statusRealtimeSyncProvider", [](ProviderContainer &) {
    return std::make_unique<StatusRealtimeSync>();
});

/*
 * Turns the realtime event "status.created" into the statusCreated() signal, so that lists can
 * reload without knowing the link.
 */
#include "features/status/status_realtime_sync.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/logging/log_categories.h"
#include "core/providers/core_providers.h"

#include <QDebug>

namespace {
const QString kChannel = QStringLiteral("status.updates");
}

StatusRealtimeSync::StatusRealtimeSync(PusherService &pusher) : _pusher(pusher) {}

QCoro::Task<> StatusRealtimeSync::initialize()
{
    if (_initialized)
        co_return;
    // Set before the first await, so a second call made meanwhile returns instead of subscribing
    // twice.
    _initialized = true;
    QPointer<StatusRealtimeSync> self(this);
    try {
        // The subscription's own answer is ignored; events arrive through listen() below.
        co_await _pusher.subscribePublic(kChannel, pusherCallback(this, [](const QJsonValue &) {}));
        if (!stillAlive(self))
            co_return;
        _pusher.listen(kChannel, QStringLiteral("status.created"), pusherCallback(this, [this](const PusherEventData &) {
                         qCDebug(lcSync).noquote() << QStringLiteral("📸 StatusRealtimeSync: status.created — refreshing list");
                         Q_EMIT statusCreated();
                     }));
        co_await _pusher.connect();
    } catch (...) {
        qCDebug(lcSync).noquote() << QStringLiteral("❌ StatusRealtimeSync init failed: ") + describeException(std::current_exception());
        // The object may be gone after an await, so the flag is touched only while it lives.
        if (stillAlive(self))
            _initialized = false;
    }
}

#pragma once

#include "core/providers/provider_container.h"
#include "services/realtime_sync_hook.h"

#include <QObject>

// Listens on the public channel "status.updates" for "status.created". The subscription is made
// by the realtime layer through setSubscribe(); failures are logged, clear the initialised flag
// so the next call tries again, and are never passed on.
class StatusRealtimeSync : public QObject {
    Q_OBJECT
public:
    void setSubscribe(RealtimeSubscribe<> subscribe) { _subscribe = std::move(subscribe); }
    [[nodiscard]] QCoro::Task<> initialize();
    [[nodiscard]] bool isInitialized() const { return _initialized; }

private:
    RealtimeSubscribe<> _subscribe;
    bool _initialized = false;
};

extern const Provider<StatusRealtimeSync> statusRealtimeSyncProvider;

#pragma once

#include "core/providers/provider_container.h"
#include "realtime/pusher_service.h"

#include <QCoroTask>
#include <QObject>

// Listens on the public channel "status.updates" for "status.created", through the program's
// realtime link. Failures are logged, clear the initialised flag so the next call tries again,
// and are never passed on. The link must outlive the sync (both live in one provider container).
class StatusRealtimeSync : public QObject {
    Q_OBJECT
public:
    explicit StatusRealtimeSync(PusherService &pusher);

    // Once: subscribes the channel, binds the event and connects the link.
    [[nodiscard]] QCoro::Task<> initialize();
    [[nodiscard]] bool isInitialized() const { return _initialized; }

Q_SIGNALS:
    // Someone posted a status: the status lists are out of date.
    void statusCreated();

private:
    PusherService &_pusher;
    bool _initialized = false;
};

extern const Provider<StatusRealtimeSync> statusRealtimeSyncProvider;

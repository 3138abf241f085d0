#pragma once

#include "services/realtime_sync_hook.h"

#include <QObject>

#include <optional>

// Listens on the signed-in user's private channel "user.<id>" for "UserInboxMessage" and
// "UserInboxGroupMessage". The subscription itself is made by the realtime layer through
// setSubscribe(); failures are logged and never passed on.
class InboxRealtimeSync : public QObject {
    Q_OBJECT
public:
    void setSubscribe(RealtimeSubscribe<qint64> subscribe) { _subscribe = std::move(subscribe); }
    [[nodiscard]] QCoro::Task<> initialize(bool force = false);
    [[nodiscard]] std::optional<qint64> listeningUser() const { return _listeningUser; }

private:
    RealtimeSubscribe<qint64> _subscribe;
    std::optional<qint64> _listeningUser;
};

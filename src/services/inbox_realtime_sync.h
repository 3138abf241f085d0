#pragma once

#include "core/providers/provider_container.h"
#include "realtime/pusher_service.h"

#include <QCoroTask>
#include <QObject>

#include <optional>

class Preferences;

// Listens on the signed-in user's private channel "user.<id>" for "UserInboxMessage" and
// "UserInboxGroupMessage", through the program's realtime link. Failures are logged and never
// passed on. The link must outlive the sync (both live in one provider container).
class InboxRealtimeSync : public QObject {
    Q_OBJECT
public:
    InboxRealtimeSync(PusherService &pusher, const Preferences &prefs);

    // Connects, waits for the link (at most 15 s), subscribes the stored user's channel and binds
    // both events; does nothing when already listening for that user, unless forced.
    [[nodiscard]] QCoro::Task<> initialize(bool force = false);
    [[nodiscard]] std::optional<qint64> listeningUser() const { return _listeningUser; }

Q_SIGNALS:
    // Every inbox message of the user's channel, read once by the link for all its listeners.
    void inboxEvent(const InboxEvent &event);

private:
    PusherService &_pusher;
    const Preferences &_prefs;
    // One callable for both events and every initialize(): the link keeps one registration per
    // callable, so a repeated subscription never delivers an event twice.
    InboxCallback _onInboxEvent;
    std::optional<qint64> _listeningUser;
};

extern const Provider<InboxRealtimeSync> inboxRealtimeSyncProvider;

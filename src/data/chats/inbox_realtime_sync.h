#pragma once

#include "core/providers/provider_container.h"
#include "realtime/pusher_service.h"

#include <QCoroTask>
#include <QObject>

#include <optional>

class Preferences;

// Listens on the signed-in user's private channel "user.<id>" for "UserInboxMessage" and
// "UserInboxGroupMessage", through the program's realtime link, and hands each message on: to
// open chat views (inboxEvent) and to the chat feed, whose session owns the chats and their
// messages (and whose new messages make the toasts); a joinable call goes to the incoming-call
// handler and the badge is redrawn. Failures are logged and never passed on.
//
// Only the stored user's events count: initialize() for another user unbinds the earlier one's
// channel, and the handler drops events of a channel bound for anyone else. At every account
// change, and at dispose(), the bindings are removed and the service stops listening, so the
// next initialize() binds again. The link must outlive the sync (both live in one container).
class InboxRealtimeSync : public QObject {
    Q_OBJECT
public:
    InboxRealtimeSync(ProviderContainer &container, PusherService &pusher, const Preferences &prefs);
    ~InboxRealtimeSync() override;

    // Connects, waits for the link (at most 15 s), subscribes the stored user's channel and binds
    // both events; does nothing when already listening for that user, unless forced.
    [[nodiscard]] QCoro::Task<> initialize(bool force = false);
    [[nodiscard]] std::optional<qint64> listeningUser() const { return _listeningUser; }
    [[nodiscard]] bool isListening() const { return _listeningUser.has_value(); }

    // Unbinds the handler and forgets the user; the next initialize() starts over.
    void dispose();

Q_SIGNALS:
    // Every inbox message of the user's channel, read once by the link for all its listeners,
    // with the user whose channel it came on.
    void inboxEvent(const InboxEvent &event, qint64 boundUserId);

private:
    struct Binding {
        qint64 userId = 0;
        quint64 generation = 0;
        InboxCallback callback;
    };
    // One callable per user for both events and every initialize(): the link keeps one
    // registration per callable, so a repeated subscription never delivers an event twice.
    [[nodiscard]] InboxCallback callbackFor(qint64 userId);
    QCoro::Task<> handleInboxEvent(InboxEvent event, qint64 boundUser);
    void unbind();

    ProviderContainer &_container;
    PusherService &_pusher;
    const Preferences &_prefs;
    std::optional<Binding> _binding;
    quint64 _bindings = 0; // bindings made so far
    std::optional<qint64> _listeningUser;
};

extern const Provider<InboxRealtimeSync> inboxRealtimeSyncProvider;

#pragma once

#include "core/providers/provider_container.h"
#include "realtime/pusher_service.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>

#include <functional>
#include <optional>

class AccountScope;
class ChatFeed;
class Preferences;

// Listens on the signed-in user's private channel "user.<id>" for "UserInboxMessage" and
// "UserInboxGroupMessage", through the program's realtime link, and hands each message on: to
// open chat views (inboxEvent) and to the chat feed, whose session owns the chats and their
// messages (and whose new messages make the toasts); a joinable call goes to the incoming-call
// flow and the badge is redrawn, through the hooks the composition gives. Failures are logged
// and never passed on.
//
// Only the stored user's events count: initialize() for another user unbinds the earlier one's
// channel, and the handler drops events of a channel bound for anyone else. At every account
// change, and at dispose(), the bindings are removed and the service stops listening, so the
// next initialize() binds again. The link, the scope and the feed must outlive the sync.
class InboxRealtimeSync : public QObject {
    Q_OBJECT
public:
    // What the sync hands on beyond the chat feed; each may be none.
    struct Hooks {
        // A message of the signed-in user `me` that carries a call (its "call_data"), with its
        // chat and its sender record: the incoming-call flow decides whether it rings.
        std::function<void(const QJsonObject &callData, std::optional<qint64> conversationId, std::optional<qint64> groupId,
                           const std::optional<QJsonObject> &sender, qint64 me)>
            callMessage;
        // Redraws the unread badge.
        std::function<void()> updateBadge;
    };

    InboxRealtimeSync(PusherService &pusher, const Preferences &prefs, AccountScope &scope, ChatFeed &feed, Hooks hooks);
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

    PusherService &_pusher;
    const Preferences &_prefs;
    ChatFeed &_feed;
    Hooks _hooks;
    std::optional<Binding> _binding;
    quint64 _bindings = 0; // bindings made so far
    std::optional<qint64> _listeningUser;
};

extern const Provider<InboxRealtimeSync> inboxRealtimeSyncProvider;

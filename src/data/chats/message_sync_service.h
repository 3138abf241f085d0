#pragma once

#include "core/models/chat_ref.h"
#include "core/models/message.h"
#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

class ApiService;
class ChatFeed;
class ChatRepository;
class Clock;
class LocalStorageService;
class Preferences;
class SecureStore;

// The inbox catch-up: whatever arrived while the program was offline, asleep or closed. It
// refreshes both chat lists, pulls the new messages of the changed conversations (all cached
// ones when forced, without a cursor or with one a week old; else those "/sync/changes" names
// since the cursor) and of every group, one chat at a time, and moves each chat's cached row
// (unread +1 for the whole run unless the user sent the newest message or the chat is open).
// Only chats with a cached history are pulled: a chat never read on this device missed nothing
// (its row comes with its last message, and opening it fetches its newest page). Of those, the
// first few of the lists have their newest page fetched ahead, so that a fresh sign-in with a
// thousand chats asks for a handful of histories, not for every one.
//
// One run at a time for the whole program: a call during a run returns at once. The cursor
// ("desktop_last_smart_sync") is the time taken just before the changes were asked for, stored
// only when every pull succeeded, so a failed pull or a message that came in during the run is
// asked for again next time. Failures of single chats are logged and skipped; the run fails only
// when a list refresh or a read of the cache fails. UI thread only.
class MessageSyncService : public QObject {
    Q_OBJECT
public:
    static inline const QString kCursorKey = QStringLiteral("desktop_last_smart_sync");
    static constexpr qint64 kFullPullAfterDays = 7;
    // The chats at the top of the lists whose newest page is fetched ahead when none is cached.
    static constexpr int kChatsFetchedAhead = 5;

    // What a run works with. The signed-in account's REST client, cache and repository are asked
    // for at each run, since an account change replaces them.
    struct Deps {
        Preferences &prefs; // keeps the cursor
        SecureStore &secrets;
        Clock &clock;
        ChatFeed &feed;
        std::function<ApiService &()> api;
        std::function<LocalStorageService &()> storage;
        std::function<ChatRepository &()> repository;
        std::function<bool()> isOnline;
        // Whether the user has the chat open now.
        std::function<bool(ChatRef)> isOpen;
        // Redraws the unread badge; none: no badge.
        std::function<void()> updateBadge = {};
    };

    explicit MessageSyncService(Deps deps) : _deps(std::move(deps)) {}

    [[nodiscard]] QCoro::Task<> syncInbox(bool force);
    [[nodiscard]] static bool isInProgress() { return _inProgress; }

    // The row text of a pulled message: its trimmed body (117 units and "..." beyond 120), else
    // "📎 Attachment" or "New message".
    [[nodiscard]] static QString previewBody(const Message &message);

private:
    [[nodiscard]] QCoro::Task<QList<qint64>> resolveConversationIds(QList<qint64> cached, bool force);
    // The chat's messages newer than its cache; none when nothing is cached (its newest page
    // fetched ahead and cached when the chat is among the first of the lists).
    [[nodiscard]] QCoro::Task<QList<Message>> pull(ChatRepository &repository, ChatRef chat);
    // Hands the pulled messages to whoever keeps the chats (the row shows the newest of them).
    void announcePulled(ChatRef chat, const QList<Message> &messages, bool open);
    [[nodiscard]] QCoro::Task<> run(bool force);

    Deps _deps;
    // When the running pass asked for the changes; none until then.
    std::optional<QDateTime> _cursorCandidate;
    // The chats at the top of the lists as the running pass found them.
    QList<ChatRef> _fetchedAhead;
    bool _pullFailed = false;
    static inline bool _inProgress = false;
};

extern const Provider<MessageSyncService> messageSyncServiceProvider;

#pragma once

#include "core/async/clock.h"
#include "core/providers/state_cell.h"
#include "realtime/pusher_service.h"

#include <QCoroTask>
#include <QHash>
#include <QStringList>

#include <functional>
#include <memory>

class AccountScope;
class ChatFeed;

// What one activity holder listens to: the chat's channel ("conversation.<id>" or
// "group.<id>", made private by the link), the events, the payload's flag and how long an "on"
// lasts without a new one.
struct ChatActivityKind {
    QString channelPrefix;
    QStringList events;
    QString flagKey;
    qint64 fallbackMs = 0;
};

// What every activity holder works with; the link, the clock, the scope and the feed must outlive
// the holders.
struct ChatActivityDeps {
    PusherService &pusher;
    Clock &clock;
    AccountScope &scope;
    // Hears each change of a member's activity.
    ChatFeed &feed;
    // The signed-in user's id, whose own echoes are no activity.
    std::function<QCoro::Task<qint64>()> currentUserId;
};

// Who is typing or recording in which chat right now, by chat id (absent = false). Each chat is
// subscribed once and can be released again, so a long list follows only the chats on screen; its
// flag follows the events of everyone but the signed-in user, and falls
// back to false on its own `fallbackMs` after the last "on", so a lost "off" never leaves an
// indicator standing. Every change publishes a new map. At every account change, and at
// dispose(), the registrations, timers and flags go, so that chats subscribe again against the
// new link. UI thread only; the clock and the link must outlive the holder.
class ChatActivityStatusNotifier : public StateCell<QHash<qint64, bool>> {
public:
    ChatActivityStatusNotifier(const ChatActivityDeps &deps, ChatActivityKind kind);
    ~ChatActivityStatusNotifier() override;

    // Starts listening to one chat; a chat already subscribed costs one lookup.
    void subscribe(qint64 chatId);
    // Listens to exactly these chats: the new ones are subscribed, the others released (their
    // listeners removed, so the link leaves a channel no one else listens to, and a standing flag
    // cleared).
    void follow(const QList<qint64> &chatIds);
    [[nodiscard]] bool isActive(qint64 chatId) const { return value().value(chatId, false); }
    [[nodiscard]] bool isSubscribed(qint64 chatId) const { return _followed.contains(chatId); }

    void dispose();

    // "is_typing" / "is_recording" is on for true, 1 and "1"; anything else is off.
    [[nodiscard]] static bool flagIsOn(const QJsonValue &value);

private:
    void onEvent(qint64 chatId, const PusherEventData &data);
    QCoro::Task<> apply(qint64 chatId, qint64 userId, bool on);
    void publish(qint64 chatId, bool on);
    void release(qint64 chatId, const PusherCallback &callback);
    [[nodiscard]] QString channelOf(qint64 chatId) const;

    const ChatActivityKind _kind;
    PusherService &_pusher;
    Clock &_clock;
    ChatFeed &_feed;
    std::function<QCoro::Task<qint64>()> _currentUserId;
    // The listener of each followed chat, one for all of its events.
    QHash<qint64, PusherCallback> _followed;
    QHash<qint64, std::shared_ptr<Clock::Timer>> _timers;
};

// One-to-one conversations: "UserTyping" ("is_typing", 3 s) on "conversation.<id>".
class TypingStatusNotifier : public ChatActivityStatusNotifier {
public:
    explicit TypingStatusNotifier(const ChatActivityDeps &deps);
    void subscribeToConversation(qint64 id) { subscribe(id); }
};

// One-to-one conversations: "UserRecording" ("is_recording", 6 s).
class RecordingStatusNotifier : public ChatActivityStatusNotifier {
public:
    explicit RecordingStatusNotifier(const ChatActivityDeps &deps);
    void subscribeToConversation(qint64 id) { subscribe(id); }
};

// Groups and channels: "TypingInGroup" and "GroupTyping" ("is_typing", 3 s) on "group.<id>".
class GroupTypingStatusNotifier : public ChatActivityStatusNotifier {
public:
    explicit GroupTypingStatusNotifier(const ChatActivityDeps &deps);
    void subscribeToGroup(qint64 id) { subscribe(id); }
};

// Groups and channels: "UserRecording" ("is_recording", 6 s).
class GroupRecordingStatusNotifier : public ChatActivityStatusNotifier {
public:
    explicit GroupRecordingStatusNotifier(const ChatActivityDeps &deps);
    void subscribeToGroup(qint64 id) { subscribe(id); }
};

extern const Provider<TypingStatusNotifier> typingStatusProvider;
extern const Provider<RecordingStatusNotifier> recordingStatusProvider;
extern const Provider<GroupTypingStatusNotifier> groupTypingStatusProvider;
extern const Provider<GroupRecordingStatusNotifier> groupRecordingStatusProvider;

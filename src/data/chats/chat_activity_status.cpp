#include "data/chats/chat_activity_status.h"

#include "core/async/launch.h"
#include "core/json/json_reader.h"
#include "core/session/account_scope.h"
#include "data/chats/chat_feed.h"

#include <QPointer>
#include <QSet>

namespace {

// The group channels and the recording flag tell the chat feed which chat and which activity.
const QString kGroupPrefix = QStringLiteral("group.");
const QString kRecordingFlag = QStringLiteral("is_recording");

} // namespace

ChatActivityStatusNotifier::ChatActivityStatusNotifier(const ChatActivityDeps &deps, ChatActivityKind kind)
    : _kind(std::move(kind)), _pusher(deps.pusher), _clock(deps.clock), _feed(deps.feed), _currentUserId(deps.currentUserId)
{
    launchGuarded(_pusher.connect(), QStringLiteral("Realtime connect"));
    // The link forgets its channels at an account change: subscribe afresh after it.
    deps.scope.addCloser(this, [this]() -> QCoro::Task<> {
        dispose();
        co_return;
    });
}

ChatActivityStatusNotifier::~ChatActivityStatusNotifier()
{
    for (auto it = _followed.cbegin(); it != _followed.cend(); ++it)
        release(it.key(), it.value());
}

bool ChatActivityStatusNotifier::flagIsOn(const QJsonValue &value)
{
    return value == QJsonValue(true) || (value.isDouble() && value.toDouble() == 1) || value == QJsonValue(QStringLiteral("1"));
}

QString ChatActivityStatusNotifier::channelOf(qint64 chatId) const
{
    return _kind.channelPrefix + QString::number(chatId);
}

void ChatActivityStatusNotifier::subscribe(qint64 chatId)
{
    if (_followed.contains(chatId))
        return;
    // One callback for every event of the chat; it never outlives this holder.
    const PusherCallback callback = pusherCallback(this, [this, chatId](const PusherEventData &data) { onEvent(chatId, data); });
    const QString channel = channelOf(chatId);
    for (const QString &event : _kind.events)
        _pusher.listen(channel, event, callback);
    _followed.insert(chatId, callback);
}

void ChatActivityStatusNotifier::follow(const QList<qint64> &chatIds)
{
    const QSet<qint64> wanted(chatIds.cbegin(), chatIds.cend());
    for (auto it = _followed.begin(); it != _followed.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        const qint64 chatId = it.key();
        release(chatId, it.value());
        it = _followed.erase(it);
        _timers.remove(chatId);
        if (value().contains(chatId)) {
            QHash<qint64, bool> next = value();
            next.remove(chatId);
            set(std::move(next));
        }
    }
    for (qint64 id : chatIds)
        subscribe(id);
}

void ChatActivityStatusNotifier::release(qint64 chatId, const PusherCallback &callback)
{
    const QString channel = channelOf(chatId);
    for (const QString &event : _kind.events)
        _pusher.removeListener(channel, event, callback);
}

void ChatActivityStatusNotifier::dispose()
{
    for (auto it = _followed.cbegin(); it != _followed.cend(); ++it)
        release(it.key(), it.value());
    _followed.clear();
    _timers.clear();
    if (!value().isEmpty())
        set({});
}

void ChatActivityStatusNotifier::onEvent(qint64 chatId, const PusherEventData &data)
{
    // Two members of a small object: read without decoding it (data that is no object has none).
    const std::optional<qint64> userId = Json::toInt(data.member(u"user_id"));
    if (!userId)
        return;
    launchGuarded(apply(chatId, *userId, flagIsOn(data.member(_kind.flagKey))), QStringLiteral("Chat activity event"));
}

QCoro::Task<> ChatActivityStatusNotifier::apply(qint64 chatId, qint64 userId, bool on)
{
    QPointer<ChatActivityStatusNotifier> self(this);
    const qint64 me = co_await _currentUserId();
    if (!self || !_followed.contains(chatId) || me == userId)
        co_return; // gone, released or reset by an account change meanwhile, or the user's own echo
    _timers.remove(chatId);
    publish(chatId, on);
    const ChatRef chat = _kind.channelPrefix == kGroupPrefix ? ChatRef::group(chatId) : ChatRef::conversation(chatId);
    Q_EMIT _feed.activity(chat, userId, _kind.flagKey == kRecordingFlag, on, _kind.fallbackMs);
    if (on) {
        // The spent timer stays until the next event replaces it: it must not be destroyed
        // from inside its own callback.
        _timers.insert(chatId, _clock.singleShot(_kind.fallbackMs, this, [this, chatId] { publish(chatId, false); }));
    }
}

void ChatActivityStatusNotifier::publish(qint64 chatId, bool on)
{
    QHash<qint64, bool> next = value();
    next.insert(chatId, on);
    set(std::move(next));
}

namespace {

const QString kConversation = QStringLiteral("conversation.");
const QString &kGroup = kGroupPrefix;
const QString kTyping = QStringLiteral("is_typing");
const QString &kRecording = kRecordingFlag;
constexpr qint64 kTypingMs = 3'000;
constexpr qint64 kRecordingMs = 6'000;

} // namespace

TypingStatusNotifier::TypingStatusNotifier(const ChatActivityDeps &deps)
    : ChatActivityStatusNotifier(deps, {kConversation, {QStringLiteral("UserTyping")}, kTyping, kTypingMs})
{
}

RecordingStatusNotifier::RecordingStatusNotifier(const ChatActivityDeps &deps)
    : ChatActivityStatusNotifier(deps, {kConversation, {QStringLiteral("UserRecording")}, kRecording, kRecordingMs})
{
}

GroupTypingStatusNotifier::GroupTypingStatusNotifier(const ChatActivityDeps &deps)
    : ChatActivityStatusNotifier(deps, {kGroup, {QStringLiteral("TypingInGroup"), QStringLiteral("GroupTyping")}, kTyping, kTypingMs})
{
}

// The link drops a leading ".", so ".UserRecording" is the same binding.
GroupRecordingStatusNotifier::GroupRecordingStatusNotifier(const ChatActivityDeps &deps)
    : ChatActivityStatusNotifier(deps, {kGroup, {QStringLiteral("UserRecording")}, kRecording, kRecordingMs})
{
}

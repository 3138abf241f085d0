#include "data/chats/inbox_realtime_sync.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/json/json_reader.h"
#include "core/logging/log_categories.h"
#include "core/prefs/preferences.h"
#include "core/session/account_scope.h"
#include "data/chat_session.h"
#include "data/chats/chat_feed.h"

#include <QDebug>

namespace {

QString channelOf(qint64 userId)
{
    return QStringLiteral("user.%1").arg(userId);
}

std::optional<QJsonObject> objectOrNone(const QJsonValue &value)
{
    return value.isObject() ? std::optional<QJsonObject>(value.toObject()) : std::nullopt;
}

} // namespace

InboxRealtimeSync::InboxRealtimeSync(PusherService &pusher, const Preferences &prefs, AccountScope &scope, ChatFeed &feed, Hooks hooks)
    : _pusher(pusher), _prefs(prefs), _feed(feed), _hooks(std::move(hooks))
{
    // The link forgets every channel at an account change; so does this service.
    scope.addCloser(this, [this]() -> QCoro::Task<> {
        dispose();
        co_return;
    });
}

InboxRealtimeSync::~InboxRealtimeSync() = default;

InboxCallback InboxRealtimeSync::callbackFor(qint64 userId)
{
    if (!_binding || _binding->userId != userId) {
        const quint64 generation = ++_bindings;
        InboxCallback callback = inboxCallback(this, [this, userId, generation](const InboxEvent &event) {
            // A binding given up (another user's channel, a closed account) stays silent even
            // where the link still holds it.
            if (!_binding || _binding->generation != generation)
                return;
            Q_EMIT inboxEvent(event, userId);
            Q_EMIT _feed.inbox(event, userId);
            launchGuarded(handleInboxEvent(event, userId), QStringLiteral("InboxRealtimeSync event"));
        });
        _binding = Binding{userId, generation, std::move(callback)};
    }
    return _binding->callback;
}

QCoro::Task<> InboxRealtimeSync::initialize(bool force)
{
    const std::optional<qint64> user = ChatSession::storedUserOf(_prefs);
    if (!user) {
        qCDebug(lcSync).noquote() << QStringLiteral("📭 InboxRealtimeSync: no user — skipping");
        co_return;
    }
    if (!force && _listeningUser == user)
        co_return;
    QPointer<InboxRealtimeSync> self(this);
    try {
        if (_binding && _binding->userId != *user) {
            const QString earlier = channelOf(_binding->userId);
            unbind();
            co_await _pusher.unsubscribe(earlier);
            if (!stillAlive(self))
                co_return;
        }
        const InboxCallback callback = callbackFor(*user);
        co_await _pusher.connect();
        if (!stillAlive(self))
            co_return;
        co_await _pusher.waitUntilConnected();
        // The account may have closed while the link came up: its channel must not be opened
        // on the link of whoever signs in next.
        if (!stillAlive(self) || !_binding || _binding->callback != callback)
            co_return;
        co_await _pusher.subscribePrivate(channelOf(*user), pusherCallback(this, [](const QJsonValue &) {}));
        if (!stillAlive(self) || !_binding || _binding->callback != callback)
            co_return; // disposed or moved on to another user meanwhile
        _pusher.listenInbox(*user, callback);
        _listeningUser = user;
        qCDebug(lcSync).noquote() << QStringLiteral("✅ InboxRealtimeSync listening on private-user.%1").arg(*user);
    } catch (...) {
        qCDebug(lcSync).noquote() << QStringLiteral("❌ InboxRealtimeSync init failed: ") + describeException(std::current_exception());
        if (stillAlive(self))
            _listeningUser.reset();
    }
}

void InboxRealtimeSync::unbind()
{
    _binding.reset();
    _listeningUser.reset();
}

void InboxRealtimeSync::dispose()
{
    unbind();
}

QCoro::Task<> InboxRealtimeSync::handleInboxEvent(InboxEvent event, qint64 boundUser)
{
    try {
        const std::optional<qint64> me = ChatSession::storedUserOf(_prefs);
        if (!me || *me != boundUser)
            co_return;
        const QJsonObject &map = event.message();
        const bool group = event.isGroup();
        const std::optional<qint64> conversationId = event.conversationId();
        const std::optional<qint64> groupId = event.groupId();

        const QJsonValue callData = Json::field(map, QStringLiteral("call_data"));
        if (callData.isObject() && _hooks.callMessage)
            _hooks.callMessage(callData.toObject(), group ? std::nullopt : conversationId, group ? groupId : std::nullopt,
                               objectOrNone(map.value(QStringLiteral("sender"))), *me);

        // The message itself (its chat, its row, the cache, the delivered report, its toast) is
        // the chat session's, which hears the chat feed.
        if (_hooks.updateBadge)
            _hooks.updateBadge();
    } catch (...) {
        qCDebug(lcSync).noquote() << QStringLiteral("InboxRealtimeSync event: ") + describeException(std::current_exception());
    }
}

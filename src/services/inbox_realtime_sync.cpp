#include "services/inbox_realtime_sync.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/logging/log_categories.h"
#include "core/prefs/preferences.h"
#include "core/providers/core_providers.h"

#include <QDebug>

namespace {

std::optional<qint64> storedUserId()
{
    Preferences &prefs = Preferences::instance();
    if (auto id = prefs.getInt(QStringLiteral("user_id")))
        return id;
    if (auto text = prefs.getString(QStringLiteral("user_id"))) {
        bool ok = false;
        const qint64 id = text->trimmed().toLongLong(&ok);
        if (ok)
            return id;
    }
    return std::nullopt;
}

} // namespace

InboxRealtimeSync::InboxRealtimeSync(PusherService &pusher)
    : _pusher(pusher), _onInboxEvent(inboxCallback(this, [this](const InboxEvent &event) { Q_EMIT inboxEvent(event); }))
{
}

QCoro::Task<> InboxRealtimeSync::initialize(bool force)
{
    const std::optional<qint64> user = storedUserId();
    if (!user) {
        qCDebug(lcSync).noquote() << QStringLiteral("📭 InboxRealtimeSync: no user — skipping");
        co_return;
    }
    if (!force && _listeningUser == user)
        co_return;
    QPointer<InboxRealtimeSync> self(this);
    try {
        co_await _pusher.connect();
        if (!stillAlive(self))
            co_return;
        co_await _pusher.waitUntilConnected();
        if (!stillAlive(self))
            co_return;
        const QString channel = QStringLiteral("user.%1").arg(*user);
        co_await _pusher.subscribePrivate(channel, pusherCallback(this, [](const QJsonValue &) {}));
        if (!stillAlive(self))
            co_return;
        _pusher.listenInbox(*user, _onInboxEvent);
        _listeningUser = user;
        qCDebug(lcSync).noquote() << QStringLiteral("✅ InboxRealtimeSync listening on private-user.%1").arg(*user);
    } catch (...) {
        qCDebug(lcSync).noquote() << QStringLiteral("❌ InboxRealtimeSync init failed: ") + describeException(std::current_exception());
        if (stillAlive(self))
            _listeningUser.reset();
    }
}

const Provider<InboxRealtimeSync> inboxRealtimeSyncProvider("inboxRealtimeSyncProvider", [](ProviderContainer &c) {
    return std::make_unique<InboxRealtimeSync>(c.read(pusherServiceProvider));
});

#include "services/inbox_realtime_sync.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/json/json_reader.h"
#include "core/logging/log_categories.h"
#include "core/prefs/preferences.h"
#include "core/providers/core_providers.h"

#include <QDebug>

namespace {

std::optional<qint64> storedUserId(const Preferences &prefs)
{
    if (auto id = prefs.getInt(QStringLiteral("user_id")))
        return id;
    // The id may have been stored as text.
    return Json::asInt(prefs.getString(QStringLiteral("user_id")).value_or(QString()).trimmed());
}

} // namespace

InboxRealtimeSync::InboxRealtimeSync(PusherService &pusher, const Preferences &prefs)
    : _pusher(pusher), _prefs(prefs), _onInboxEvent(inboxCallback(this, [this](const InboxEvent &event) { Q_EMIT inboxEvent(event); }))
{
}

QCoro::Task<> InboxRealtimeSync::initialize(bool force)
{
    const std::optional<qint64> user = storedUserId(_prefs);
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
    return std::make_unique<InboxRealtimeSync>(c.read(pusherServiceProvider), c.read(preferencesProvider));
});

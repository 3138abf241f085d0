#include "services/inbox_realtime_sync.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/logging/log_categories.h"
#include "core/prefs/preferences.h"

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
        if (!_subscribe)
            throw CorvessaException(QStringLiteral("realtime link not available"));
        co_await _subscribe(*user);
        if (stillAlive(self))
            _listeningUser = user;
    } catch (...) {
        qCDebug(lcSync).noquote() << QStringLiteral("❌ InboxRealtimeSync init failed: ") + describeException(std::current_exception());
        if (stillAlive(self))
            _listeningUser.reset();
    }
}

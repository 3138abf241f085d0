// Feature flags of the desktop platform: the defaults below, with what a test or the
// "feature-flag" command switched laid over them.
#include "stand_server.h"

#include <QJsonArray>
#include <QMap>

namespace {

void installSessionRoutes(StandServer &s)
{
    s.api(QStringLiteral("GET"), QStringLiteral("/feature-flags"), [&s](const StandRequest &r) {
        if (r.query.queryItemValue(QStringLiteral("platform")).isEmpty())
            return StandResponse::json(QJsonObject{{"message", "The platform field is required."}}, 422);
        QMap<QString, bool> flags{{"world_feed", true},   {"live_broadcast", true}, {"veko_wallet", true},
                                  {"advanced_ai", false}, {"email_chat", true},     {"channels_enabled", true}};
        for (auto it = s.world().featureFlagOverrides.cbegin(); it != s.world().featureFlagOverrides.cend(); ++it)
            flags.insert(it.key(), it.value());
        QJsonArray data;
        for (auto it = flags.cbegin(); it != flags.cend(); ++it)
            data.append(QJsonObject{{"key", it.key()}, {"enabled", it.value()}});
        return StandResponse::json(QJsonObject{{"data", data}});
    });
}

StandRouteModule sessionRoutes(installSessionRoutes);

} // namespace

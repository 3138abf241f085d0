// Feature flags of the desktop platform.
#include "stand_server.h"

#include <QJsonArray>

namespace {

QJsonObject flag(const char *key, bool enabled)
{
    return QJsonObject{{"key", QString::fromLatin1(key)}, {"enabled", enabled}};
}

void install(StandServer &s)
{
    s.api(QStringLiteral("GET"), QStringLiteral("/feature-flags"), [](const StandRequest &r) {
        if (r.query.queryItemValue(QStringLiteral("platform")).isEmpty())
            return StandResponse::json(QJsonObject{{"message", "The platform field is required."}}, 422);
        return StandResponse::json(QJsonObject{{"data", QJsonArray{flag("world_feed", true), flag("live_broadcast", true), flag("veko_wallet", true),
                                                                  flag("advanced_ai", false), flag("email_chat", true),
                                                                  flag("channels_enabled", true)}}});
    });
}

StandRouteModule module(install);

} // namespace

// The signed-in user's notification settings.
#include "stand_server.h"

namespace {

void install(StandServer &s)
{
    s.api(QStringLiteral("GET"), QStringLiteral("/notification-settings"), [&s](const StandRequest &r) {
        if (!s.world().userForToken(r.bearerToken()))
            return StandResponse::error(401, QStringLiteral("Unauthenticated."));
        return StandResponse::json(QJsonObject{{"data", QJsonObject{{"desktop_enabled", true}, {"preview_enabled", true}}}});
    });
}

StandRouteModule module(install);

} // namespace

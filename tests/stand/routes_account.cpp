// Signing out and the service information. Deleting the account, the own profile and the
// settings records live in routes_settings.cpp, accounts per device and linked devices in
// routes_devices.cpp, QR sign-in sessions in routes_qr.cpp, the feature flags in
// routes_session.cpp, the notification settings in routes_notifications.cpp.
#include "stand_json.h"
#include "stand_server.h"

namespace {

using namespace StandJson;

void installAccountRoutes(StandServer &s)
{
    const QString get = QStringLiteral("GET"), post = QStringLiteral("POST");

    s.api(post, "/auth/logout", [&s](const StandRequest &r) {
        s.world().revokeToken(r.bearerToken());
        return done("Logged out");
    });
    s.api(get, "/upload-limits", [](const StandRequest &) {
        return data(QJsonObject{{"status", QJsonObject{{"max_duration", 60}}},
                                {"world_feed", QJsonObject{{"max_duration", 180}, {"max_size", 209715200}}}});
    });
    s.api(get, "/app/version", [](const StandRequest &r) {
        // Whatever the caller runs is the latest release; tests override the answer for updates.
        const QString current = r.query.queryItemValue("current_version");
        return data(QJsonObject{{"latest_version", current}, {"current_version", current}, {"update_available", false},
                                {"update_required", false}, {"is_latest", true}});
    });
}

StandRouteModule accountRoutes(installAccountRoutes);

} // namespace

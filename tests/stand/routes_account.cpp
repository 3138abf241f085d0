// Signing out, deleting the account, the own profile update and the server-side settings and
// service information. Accounts per device and linked devices live in routes_devices.cpp, QR
// sign-in sessions in routes_qr.cpp, the feature flags in routes_session.cpp, reading the
// notification settings in routes_notifications.cpp.
#include "stand_json.h"
#include "stand_server.h"

namespace {

using namespace StandJson;

void installAccountRoutes(StandServer &s)
{
    const QString get = QStringLiteral("GET"), post = QStringLiteral("POST"), put = QStringLiteral("PUT"), del = QStringLiteral("DELETE");

    s.api(post, "/auth/logout", [&s](const StandRequest &r) {
        s.world().revokeToken(r.bearerToken());
        return done("Logged out");
    });
    s.api(del, "/account", [](const StandRequest &r) {
        if (r.json().value("password").toString().isEmpty())
            return StandResponse::error(422, QStringLiteral("The password field is required."));
        return done("Account deleted");
    });

    s.api(put, "/me", [&s](const StandRequest &r) {
        const auto user = s.world().userForToken(r.bearerToken());
        if (!user)
            return StandResponse::error(401, QStringLiteral("Unauthenticated."));
        QJsonObject profile = StandWorld::toJson(*user);
        const QJsonObject changes = r.json();
        for (auto it = changes.begin(); it != changes.end(); ++it)
            profile.insert(it.key(), it.value());
        return data(profile);
    });

    // The notification settings belong to routes_notifications.cpp.
    for (const char *settings : {"/privacy-settings", "/media-auto-download"}) {
        s.api(get, settings, [](const StandRequest &) {
            return data(QJsonObject{{"messages", true}, {"groups", true}, {"calls", true}, {"last_seen", "everyone"}, {"photos", "wifi"}});
        });
    }
    for (const char *settings : {"/privacy-settings", "/media-auto-download"})
        s.api(put, settings, [](const StandRequest &r) { return data(r.json()); });
    s.api(get, "/storage-usage", [](const StandRequest &) {
        return data(QJsonObject{{"total_bytes", 52428800}, {"images_bytes", 31457280}, {"videos_bytes", 15728640}, {"documents_bytes", 5242880}});
    });
    s.api(get, "/upload-limits", [](const StandRequest &) {
        return data(QJsonObject{{"status", QJsonObject{{"max_video_duration_seconds", 60}}},
                                {"world_feed", QJsonObject{{"max_video_duration_seconds", 180}, {"max_bytes", 209715200}}}});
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

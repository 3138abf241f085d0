// The signed-in user's notification settings: every switch on until the user stores others.
#include "stand_json.h"
#include "stand_server.h"

namespace {

// Reads and updates a signed-in user's notification switches, kept in the world as one JSON object
// per user. This list of names serves twice: settingsOf turns on each listed switch the stored
// object lacks, and the update route takes only listed names from the body. A new switch therefore
// needs only an entry here.
const QStringList kSwitches{QStringLiteral("sound_enabled"), QStringLiteral("desktop_enabled"), QStringLiteral("preview_enabled")};

QJsonObject settingsOf(StandWorld &world, qint64 userId)
{
    // This is a copy, so the defaults added below reach the answer without being stored by a read.
    QJsonObject settings = world.notificationSettings.value(userId);
    for (const QString &key : kSwitches)
        if (!settings.contains(key))
            settings.insert(key, true);
    return settings;
}

void installNotificationsRoutes(StandServer &s)
{
    s.api(QStringLiteral("GET"), QStringLiteral("/notification-settings"), [&s](const StandRequest &r) {
        const std::optional<StandWorld::User> user = s.world().userForToken(r.bearerToken());
        if (!user)
            return StandResponse::error(401, QStringLiteral("Unauthenticated."));
        return StandJson::data(settingsOf(s.world(), user->id));
    });
    // Stores the switches the body names, as the service does; anything else in the body is ignored.
    s.api(QStringLiteral("PUT"), QStringLiteral("/notification-settings"), [&s](const StandRequest &r) {
        const std::optional<StandWorld::User> user = s.world().userForToken(r.bearerToken());
        if (!user)
            return StandResponse::error(401, QStringLiteral("Unauthenticated."));
        const QJsonObject body = r.json();
        // Starting from the full current set means that a body with one switch leaves the other
        // two as they were.
        QJsonObject settings = settingsOf(s.world(), user->id);
        for (const QString &key : kSwitches) {
            if (!body.contains(key))
                continue;
            // Returning here skips the insert below, so one bad value discards the whole update,
            // including switches accepted earlier in the loop.
            if (!body.value(key).isBool())
                return StandResponse::json(QJsonObject{{"message", QStringLiteral("The %1 field must be true or false.").arg(key)}}, 422);
            settings.insert(key, body.value(key));
        }
        // All three switches are stored, so from the first update on the user's defaults are
        // explicit values.
        s.world().notificationSettings.insert(user->id, settings);
        return StandJson::data(settings);
    });
}

StandRouteModule notificationsRoutes(installNotificationsRoutes);

} // namespace

// Product analytics: sessions that start, beat and end, and batches of events, which are only
// taken for a session that was started.
#include "stand_json.h"
#include "stand_server.h"

namespace {

using namespace StandJson;

// Gives an empty string when the body has no such field.
QString sessionOf(const StandRequest &r)
{
    return r.json().value("session_uuid").toString();
}

void installAnalyticsRoutes(StandServer &s)
{
    const QString post = QStringLiteral("POST");
    // The handlers capture this reference, so they all work on the world's own record, which must
    // outlive the routes.
    StandAnalytics &analytics = s.world().analytics;

    s.api(post, "/analytics/session/start", [&analytics](const StandRequest &r) {
        const QJsonObject body = r.json();
        const QString uuid = sessionOf(r);
        if (uuid.isEmpty() || body.value("platform").toString().isEmpty())
            return StandResponse::error(422, QStringLiteral("The session uuid and platform fields are required."));
        // A repeated start reuses the entry: start, end, start leaves one open session with starts
        // at 2 and its earlier heartbeats kept, but with the device fields overwritten.
        StandAnalytics::Session &session = analytics.sessions[uuid];
        session.platform = body.value("platform").toString();
        session.deviceType = body.value("device_type").toString();
        session.osVersion = body.value("os_version").toString();
        session.open = true;
        ++session.starts;
        return data(QJsonObject{{"session_uuid", uuid}}, 201);
    });
    s.api(post, "/analytics/session/heartbeat", [&analytics](const StandRequest &r) {
        const auto it = analytics.sessions.find(sessionOf(r));
        // An ended session answers just like an unknown one.
        if (it == analytics.sessions.end() || !it->open)
            return StandResponse::error(404, QStringLiteral("Session not found."));
        ++it->heartbeats;
        return done(QStringLiteral("ok"));
    });
    s.api(post, "/analytics/events", [&analytics](const StandRequest &r) {
        // Only the entry's existence counts, not its open flag, so a late batch is still taken
        // after the session ended.
        if (!analytics.sessions.contains(sessionOf(r)))
            return StandResponse::error(422, QStringLiteral("Unknown session."));
        const QJsonArray events = r.json().value("events").toArray();
        for (const QJsonValue &event : events)
            analytics.events.append(event);
        // Counts this batch alone; a body without an events array is accepted with 0.
        return data(QJsonObject{{"accepted", events.size()}});
    });
    s.api(post, "/analytics/session/end", [&analytics](const StandRequest &r) {
        const auto it = analytics.sessions.find(sessionOf(r));
        if (it == analytics.sessions.end())
            return StandResponse::error(404, QStringLiteral("Session not found."));
        // The entry stays in place, so ending twice succeeds and the counters remain readable.
        it->open = false;
        return done(QStringLiteral("ended"));
    });
}

StandRouteModule analyticsRoutes(installAnalyticsRoutes);

} // namespace

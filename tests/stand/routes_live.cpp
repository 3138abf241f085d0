// Live broadcasts: start, join, end, stats, chat, analytics, ingress and egress.
#include "stand_json.h"
#include "stand_server.h"

namespace {

using namespace StandJson;

QJsonObject broadcast(qint64 id, const QString &title = QStringLiteral("Live now"))
{
    return {{"id", id}, {"title", title}, {"status", "live"}, {"viewer_count", 12}, {"room_name", QStringLiteral("live-%1").arg(id)},
            {"host", QJsonObject{{"id", 1}, {"name", "Ada"}}}};
}

void installLiveRoutes(StandServer &s)
{
    const QString get = QStringLiteral("GET"), post = QStringLiteral("POST");

    s.api(post, "/live/start", [&s](const StandRequest &r) {
        const QString title = r.json().value("title").toString();
        QJsonObject live = broadcast(31, title.isEmpty() ? QStringLiteral("Live now") : title);
        live.insert("livekit_url", QStringLiteral("ws://127.0.0.1:%1/livekit").arg(s.port()));
        live.insert("token", "host-room-token");
        return data(live, 201);
    });
    s.api(get, "/live/active", [](const StandRequest &) { return data(QJsonArray{broadcast(31), broadcast(32, "Cooking")}); });
    s.api(post, "/live/{id}/join", [&s](const StandRequest &r) {
        QJsonObject live = broadcast(id(r));
        live.insert("livekit_url", QStringLiteral("ws://127.0.0.1:%1/livekit").arg(s.port()));
        live.insert("token", "viewer-room-token");
        return data(live);
    });
    s.api(post, "/live/{id}/end", [](const StandRequest &r) {
        QJsonObject live = broadcast(id(r));
        live.insert("status", "ended");
        return data(live);
    });
    s.api(get, "/live/{id}/stats", [](const StandRequest &r) {
        return data(QJsonObject{{"broadcast_id", id(r)}, {"viewer_count", 12}, {"peak_viewers", 40}, {"likes_count", 130}});
    });
    s.api(post, "/live/{id}/chat", [](const StandRequest &r) {
        return data(QJsonObject{{"id", 5}, {"broadcast_id", id(r)}, {"message", r.json().value("message")}}, 201);
    });
    s.api(get, "/live/creator/analytics", [](const StandRequest &) {
        return data(QJsonObject{{"total_broadcasts", 8}, {"total_viewers", 512}, {"total_likes", 2048}, {"average_duration_seconds", 1260}});
    });
    s.api(post, "/live/{id}/ingress", [](const StandRequest &r) {
        return data(QJsonObject{{"broadcast_id", id(r)}, {"url", "rtmp://127.0.0.1/live"}, {"stream_key", "sk-demo"}});
    });
    s.api(post, "/live/{id}/egress/rtmp", [](const StandRequest &r) {
        return data(QJsonObject{{"broadcast_id", id(r)}, {"egress_id", "eg-1"}, {"rtmp_url", r.json().value("rtmp_url")}});
    });
    s.api(post, "/live/{id}/egress/record", [](const StandRequest &r) {
        return data(QJsonObject{{"broadcast_id", id(r)}, {"egress_id", "eg-2"}, {"kind", "record"}});
    });
    s.api(post, "/live/{id}/egress/stop", [](const StandRequest &r) {
        return data(QJsonObject{{"broadcast_id", id(r)}, {"stopped", true}});
    });
}

StandRouteModule liveRoutes(installLiveRoutes);

} // namespace

// Calls: starting and ending a call, its status, joining by link and the media room's access
// token. Each session is kept in the world, so a test can end one and the status answers "ended".
#include "stand_chat_access.h"
#include "stand_json.h"
#include "stand_server.h"

#include <QUuid>

namespace {

using namespace StandJson;
using StandChatAccess::withCaller;

void installCallsRoutes(StandServer &s)
{
    StandCalls &calls = s.world().calls;

    s.api("POST", "/calls/start", [&s, &calls](const StandRequest &r) {
        return withCaller(s, r, [&](qint64 caller) {
            const QJsonObject body = r.json();
            const QString type = body.value("type").toString();
            if (type != u"voice" && type != u"video")
                return StandResponse::error(422, QStringLiteral("The type field must be voice or video."));
            for (const QJsonObject &session : std::as_const(calls.sessions))
                if (session.value("caller_id").toInteger() == caller && session.value("status").toString() != u"ended")
                    return StandResponse::error(409, QStringLiteral("You are already in a call."));
            const qint64 sessionId = calls.nextId++;
            const QString code = QUuid::createUuid().toString(QUuid::Id128).left(12);
            QJsonObject session{{"id", sessionId},
                                {"type", type},
                                {"status", "pending"},
                                {"caller_id", caller},
                                {"conversation_id", body.value("conversation_id")},
                                {"group_id", body.value("group_id")},
                                {"call_link", s.origin() + QStringLiteral("/calls/join/") + code},
                                {"join_code", code}};
            calls.sessions.insert(sessionId, session);
            return StandResponse::json(QJsonObject{{"status", "success"}, {"data", session}}, 201);
        });
    });
    s.api("GET", "/calls/{id}/status", [&s, &calls](const StandRequest &r) {
        return withCaller(s, r, [&](qint64) {
            if (!calls.sessions.contains(id(r)))
                return StandResponse::error(404, QStringLiteral("Call not found."));
            const QJsonObject session = calls.sessions.value(id(r));
            return data(QJsonObject{{"session_id", session.value("id")}, {"status", session.value("status")}});
        });
    });
    s.api("POST", "/calls/{id}/end", [&s, &calls](const StandRequest &r) {
        return withCaller(s, r, [&](qint64) {
            if (!calls.sessions.contains(id(r)))
                return StandResponse::error(404, QStringLiteral("Call not found."));
            calls.sessions[id(r)].insert("status", "ended");
            return StandResponse::json(QJsonObject{{"status", "success"}});
        });
    });
    s.api("GET", "/calls/join/{code}", [&s, &calls](const StandRequest &r) {
        return withCaller(s, r, [&](qint64) {
            for (const QJsonObject &session : std::as_const(calls.sessions))
                if (session.value("join_code").toString() == r.params.value(QStringLiteral("code"))) {
                    if (session.value("status").toString() == u"ended")
                        return StandResponse::error(410, QStringLiteral("This call has ended."));
                    return StandResponse::json(QJsonObject{{"status", "success"}, {"data", QJsonObject{{"session_id", session.value("id")}}}});
                }
            return StandResponse::error(404, QStringLiteral("This call is no longer available."));
        });
    });
    s.api("GET", "/calls/livekit-token", [&s](const StandRequest &r) {
        return withCaller(s, r, [&](qint64) {
            const QString room = r.query.queryItemValue("room", QUrl::FullyDecoded);
            if (room.isEmpty())
                return StandResponse::error(422, QStringLiteral("The room field is required."));
            return data(QJsonObject{{"url", QStringLiteral("ws://127.0.0.1:7880")}, {"token", QStringLiteral("lk-") + room}});
        });
    });
}

StandRouteModule callsRoutes(installCallsRoutes);

} // namespace

// Sending messages to conversations and groups: the stored copy echoes the client UUID and the
// attachment ids, and the sender is the user the bearer token belongs to.
#include "stand_json.h"
#include "stand_server.h"

#include <QJsonArray>

namespace {

using namespace StandJson;

QJsonObject sentMessage(StandServer &s, const StandRequest &r, const QString &chatKey)
{
    static qint64 nextId = 7000;
    const QJsonObject body = r.json();
    const auto sender = s.world().userForToken(r.bearerToken());
    QJsonArray attachments;
    for (const QJsonValue &id : body.value("attachments").toArray())
        attachments.append(QJsonObject{{"id", id}, {"url", QStringLiteral("/storage/attachments/%1").arg(id.toInteger())},
                                       {"mime_type", "application/octet-stream"}});
    QJsonObject message{{"id", ++nextId},
                        {chatKey, id(r)},
                        {"sender_id", sender ? sender->id : 1},
                        {"body", body.value("body").toString()},
                        {"type", body.value("type")},
                        {"attachments", attachments},
                        {"status", "sent"},
                        {"created_at", "2026-01-05T10:00:00.000000Z"}};
    if (body.contains("client_uuid"))
        message.insert("client_uuid", body.value("client_uuid"));
    return message;
}

void install(StandServer &s)
{
    s.api(QStringLiteral("POST"), "/conversations/{id}/messages", [&s](const StandRequest &r) {
        return data(sentMessage(s, r, QStringLiteral("conversation_id")), 201);
    });
    s.api(QStringLiteral("POST"), "/groups/{id}/messages", [&s](const StandRequest &r) {
        return data(sentMessage(s, r, QStringLiteral("group_id")), 201);
    });
}

StandRouteModule module(install);

} // namespace

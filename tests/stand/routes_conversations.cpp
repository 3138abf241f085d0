// One-to-one conversations and message operations.
#include "stand_json.h"
#include "stand_server.h"

#include <QRegularExpression>

namespace {

using namespace StandJson;

QJsonObject conversation(qint64 id, const QJsonObject &extra = {})
{
    QJsonObject c{{"id", id}, {"type", "direct"}, {"unread_count", 0}, {"is_archived", false}, {"is_pinned", false},
                  {"updated_at", "2026-01-05T10:00:00Z"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        c.insert(it.key(), it.value());
    return c;
}

QJsonObject message(qint64 id, const QString &body)
{
    return {{"id", id}, {"body", body}, {"type", "text"}, {"sender_id", 1}, {"created_at", "2026-01-05T10:00:00Z"}};
}

void install(StandServer &s)
{
    const QString get = QStringLiteral("GET"), post = QStringLiteral("POST"), put = QStringLiteral("PUT"), del = QStringLiteral("DELETE");

    s.api(post, "/conversations/start", [&s](const StandRequest &r) {
        const qint64 userId = r.json().value("user_id").toInteger();
        const auto other = s.world().userById(userId);
        return data(conversation(1000 + userId, {{"other_user", other ? StandWorld::toJson(*other) : QJsonValue()}}), 201);
    });
    s.api(get, "/conversations/archived", [](const StandRequest &) {
        return data(QJsonArray{conversation(41, {{"is_archived", true}})});
    });
    for (const char *action : {"read", "mark-unread", "archive", "pin", "clear"})
        s.api(post, QStringLiteral("/conversations/{id}/") + action, [action](const StandRequest &r) {
            return data(conversation(id(r), {{"last_action", action}}));
        });
    for (const char *action : {"archive", "pin"})
        s.api(del, QStringLiteral("/conversations/{id}/") + action, [](const StandRequest &r) { return data(conversation(id(r))); });
    s.api(del, "/conversations/{id}", [](const StandRequest &) { return done("Conversation deleted"); });
    s.api(get, "/conversations/{id}/export", [](const StandRequest &r) {
        return data(QJsonObject{{"conversation_id", id(r)}, {"format", "txt"}, {"content", "[10:00] Ada: Hello"}});
    });
    s.api(get, "/conversations/{id}/media", [](const StandRequest &r) {
        return data(QJsonArray{QJsonObject{{"id", 7}, {"conversation_id", id(r)}, {"mime_type", "image/jpeg"}, {"url", "/storage/a.jpg"}}});
    });
    s.api(get, "/conversations/{id}/search", [](const StandRequest &r) {
        return data(QJsonArray{message(88, QStringLiteral("…%1…").arg(r.query.queryItemValue("q")))});
    });
    s.api(post, "/conversations/{id}/share-contact", [](const StandRequest &r) {
        return data(QJsonObject{{"id", 90}, {"type", "contact"}, {"contact_id", r.json().value("contact_id")}}, 201);
    });
    s.api(post, "/conversations/{id}/share-location", [](const StandRequest &r) {
        const QJsonObject b = r.json();
        return data(QJsonObject{{"id", 91}, {"type", "location"}, {"latitude", b.value("latitude")}, {"longitude", b.value("longitude")}}, 201);
    });

    // Attachment uploads: the form's file part answers with a stored-file record.
    s.api(post, "/attachments", [&s](const StandRequest &r) {
        static const QRegularExpression fileName(QStringLiteral("name=\"file\"; filename=\"([^\"]*)\""));
        const QString name = fileName.match(QString::fromUtf8(r.body)).captured(1);
        return data(QJsonObject{{"id", 4000 + r.body.size() % 1000}, {"file_name", name}, {"size", r.body.size()},
                                {"url", s.origin() + QStringLiteral("/storage/attachments/") + name}},
                    201);
    });

    s.api(put, "/messages/{id}", [](const StandRequest &r) { return data(message(id(r), r.json().value("body").toString())); });
    s.api(del, "/messages/{id}", [](const StandRequest &r) {
        return data(QJsonObject{{"id", id(r)}, {"deleted_for", r.query.queryItemValue("delete_for")}});
    });
    s.api(post, "/messages/{id}/delivered", [](const StandRequest &r) {
        return data(QJsonObject{{"id", id(r)}, {"status", "delivered"}});
    });
    s.api(put, "/group-messages/{id}", [](const StandRequest &r) { return data(message(id(r), r.json().value("body").toString())); });
    s.api(del, "/group-messages/{id}", [](const StandRequest &r) {
        return data(QJsonObject{{"id", id(r)}, {"deleted_for", r.query.queryItemValue("delete_for")}});
    });
}

StandRouteModule module(install);

} // namespace

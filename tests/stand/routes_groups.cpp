// Groups and channels.
#include "stand_json.h"
#include "stand_server.h"

namespace {

using namespace StandJson;

QJsonObject group(qint64 id)
{
    return {{"id", id}, {"name", QStringLiteral("Group %1").arg(id)}, {"type", "group"}, {"members_count", 3}, {"is_muted", false},
            {"is_pinned", false}, {"invite_code", QStringLiteral("inv%1").arg(id)}};
}

void install(StandServer &s)
{
    const QString get = QStringLiteral("GET"), post = QStringLiteral("POST"), put = QStringLiteral("PUT"), del = QStringLiteral("DELETE");

    s.api(get, "/groups/lookup", [](const StandRequest &r) {
        if (!r.query.hasQueryItem("id") && !r.query.hasQueryItem("invite_code"))
            return StandResponse::error(422, QStringLiteral("An id or an invite code is required."));
        return data(group(r.query.hasQueryItem("id") ? r.query.queryItemValue("id").toLongLong() : 5));
    });
    for (const char *action : {"read", "mark-unread", "pin", "generate-invite"})
        s.api(post, QStringLiteral("/groups/{id}/") + action, [](const StandRequest &r) { return data(group(id(r))); });
    s.api(post, "/groups/{id}/mute", [](const StandRequest &r) {
        return data(QJsonObject{{"group_id", id(r)}, {"muted_until", "2026-01-06T10:00:00Z"}, {"minutes", r.json().value("minutes")}});
    });
    for (const char *action : {"mute", "pin", "leave"})
        s.api(del, QStringLiteral("/groups/{id}/") + action, [](const StandRequest &r) { return data(group(id(r))); });
    s.api(get, "/groups/{id}/media", [](const StandRequest &r) {
        return data(QJsonArray{QJsonObject{{"id", 3}, {"group_id", id(r)}, {"mime_type", "video/mp4"}, {"url", "/storage/v.mp4"}}});
    });
    s.api(get, "/groups/{id}/search", [](const StandRequest &r) {
        return data(QJsonArray{QJsonObject{{"id", 61}, {"group_id", id(r)}, {"body", r.query.queryItemValue("q")}}});
    });
    s.api(post, "/groups/{id}/members", [](const StandRequest &r) {
        return data(QJsonObject{{"group_id", id(r)}, {"added", r.json().value("phones")}}, 201);
    });
    s.api(del, "/groups/{groupId}/members/{userId}", [](const StandRequest &) { return done("Member removed"); });
    for (const char *action : {"promote", "demote"})
        s.api(post, QStringLiteral("/groups/{groupId}/members/{userId}/") + action, [action](const StandRequest &r) {
            return data(QJsonObject{{"user_id", id(r, "userId")}, {"role", QString::fromLatin1(action) == u"promote" ? "admin" : "member"}});
        });
    s.api(post, "/groups/{groupId}/messages/{messageId}/pin", [](const StandRequest &r) {
        return data(QJsonObject{{"group_id", id(r, "groupId")}, {"pinned_message_id", id(r, "messageId")}});
    });
    s.api(del, "/groups/{id}/messages/pin", [](const StandRequest &r) {
        return data(QJsonObject{{"group_id", id(r)}, {"pinned_message_id", QJsonValue()}});
    });
    s.api(put, "/groups/{id}/message-lock", [](const StandRequest &r) {
        return data(QJsonObject{{"group_id", id(r)}, {"only_admins_can_send", r.json().value("enabled")}});
    });
    s.api(get, "/groups/{id}/invite-info", [&s](const StandRequest &r) {
        return data(QJsonObject{{"group_id", id(r)}, {"invite_code", QStringLiteral("inv%1").arg(id(r))},
                                {"invite_link", s.origin() + QStringLiteral("/g/inv%1").arg(id(r))}});
    });
    s.api(post, "/groups/{id}/share-contact", [](const StandRequest &r) {
        return data(QJsonObject{{"id", 95}, {"type", "contact"}, {"contact_id", r.json().value("contact_id")}}, 201);
    });
    s.api(post, "/groups/{id}/share-location", [](const StandRequest &r) {
        return data(QJsonObject{{"id", 96}, {"type", "location"}, {"latitude", r.json().value("latitude")}}, 201);
    });
    s.api(post, "/channels/{id}/follow", [](const StandRequest &r) {
        return data(QJsonObject{{"channel_id", id(r)}, {"is_following", true}});
    });
}

StandRouteModule module(install);

} // namespace

// The world feed: posts, likes, shares, comments and interests.
#include "stand_json.h"
#include "stand_server.h"

namespace {

using namespace StandJson;

QJsonObject post(qint64 id)
{
    return {{"id", id}, {"caption", QStringLiteral("Post %1").arg(id)}, {"media_type", "image"}, {"media_url", "/storage/feed/1.jpg"},
            {"likes_count", 4}, {"comments_count", 1}, {"share_code", QStringLiteral("s%1").arg(id)}, {"created_at", "2026-01-05T10:00:00Z"}};
}

void installWorldFeedRoutes(StandServer &s)
{
    const QString get = QStringLiteral("GET"), postMethod = QStringLiteral("POST");

    s.api(get, "/world-feed/posts", [](const StandRequest &r) {
        const int page = std::max(1, r.query.queryItemValue("page").toInt());
        return StandResponse::json(QJsonObject{{"data", QJsonArray{post(page * 10 + 1), post(page * 10 + 2)}},
                                               {"meta", QJsonObject{{"current_page", page}, {"last_page", 3}}}});
    });
    s.api(get, "/world-feed/posts/{id}", [](const StandRequest &r) { return data(post(id(r))); });
    s.api(get, "/world-feed/posts/by-share/{code}", [](const StandRequest &r) {
        QJsonObject found = post(77);
        found.insert("share_code", r.params.value("code"));
        return data(found);
    });
    s.api(postMethod, "/world-feed/posts", [](const StandRequest &) { return data(post(500), 201); });
    s.api(postMethod, "/world-feed/posts/{id}/like", [](const StandRequest &r) {
        return data(QJsonObject{{"post_id", id(r)}, {"liked", true}, {"likes_count", 5}});
    });
    s.api(get, "/world-feed/posts/{id}/share-url", [&s](const StandRequest &r) {
        return data(QJsonObject{{"url", s.origin() + QStringLiteral("/w/s%1").arg(id(r))}});
    });
    s.api(postMethod, "/world-feed/posts/{id}/share", [](const StandRequest &r) {
        return data(QJsonObject{{"post_id", id(r)}, {"shares_count", 2}});
    });
    s.api(get, "/world-feed/posts/{id}/comments", [](const StandRequest &r) {
        return data(QJsonArray{QJsonObject{{"id", 1}, {"post_id", id(r)}, {"comment", "Lovely"}, {"user", QJsonObject{{"id", 2}}}}});
    });
    s.api(postMethod, "/world-feed/posts/{id}/comments", [](const StandRequest &r) {
        return data(QJsonObject{{"id", 2}, {"post_id", id(r)}, {"comment", r.json().value("comment")}}, 201);
    });
    s.api(get, "/world-feed/interests", [](const StandRequest &) {
        return data(QJsonObject{{"available", QJsonArray{"music", "sport", "travel", "food"}}, {"selected", QJsonArray{"music"}}});
    });
    s.api(postMethod, "/world-feed/interests", [](const StandRequest &r) {
        return data(QJsonObject{{"selected", r.json().value("interests")}, {"skipped", r.json().value("skip").toBool()}});
    });
}

StandRouteModule worldFeedRoutes(installWorldFeedRoutes);

} // namespace

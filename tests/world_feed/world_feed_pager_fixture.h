#pragma once

#include "core/media/image_loader.h"
#include "features/world_feed/ui/world_feed_screen.h"
#include "platform/media/fake_video_playback.h"
#include "world_feed_fixture.h"

#include <QJsonArray>
#include <QJsonObject>

// The pager (or the whole screen) over the stand-in's feed, with scripted players and the
// navigation cells a link fills. Members go in reverse order of need.
struct WorldFeedPagerFixture : WorldFeedFixture {
    WorldFeedPager::Deps pagerDeps()
    {
        WorldFeedPager::Deps deps;
        deps.repository = repository.get();
        deps.videos = &videos;
        deps.baseUrl = api->baseUrl();
        deps.refreshNonce = &nonce;
        deps.navigateToPost = &navigateToPost;
        deps.navigateToPostSlug = &slug;
        deps.initialPost = &initialPost;
        deps.showError = [this](const QString &message) { errors.append(message); };
        return deps;
    }
    WorldFeedScreen::Deps screenDeps()
    {
        WorldFeedScreen::Deps deps;
        deps.pager = pagerDeps();
        deps.images = &images;
        deps.clock = &sandbox.clock();
        deps.uploading = &uploading;
        return deps;
    }
    // Answers every feed page with `pages[page - 1]` ({"data": …, "pagination": …}).
    void answerPages(QList<QJsonObject> pages)
    {
        server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/v1/world-feed/posts"), [pages](const StandRequest &r) {
            const int page = r.query.queryItemValue(QStringLiteral("page")).toInt();
            return page >= 1 && page <= pages.size() ? StandResponse::json(pages.at(page - 1)) : StandResponse::error(404, QStringLiteral("No page"));
        });
    }
    // Nobody likes anything yet, so a like shows as one.
    void withoutLikes()
    {
        server.world().worldFeed.seedOnce();
        for (StandWorldFeed::Post &post : server.world().worldFeed.posts)
            post.likedBy.clear();
    }
    [[nodiscard]] QString file(const QString &name) const { return server.origin() + QStringLiteral("/storage/chat/") + name; }
    [[nodiscard]] int pagesAsked() const { return static_cast<int>(server.requestsTo("GET", "/api/v1/world-feed/posts").size()); }

    FakeVideoPlaybackFactory videos;
    ImageLoader images{MediaOriginPolicy({QUrl(server.origin())})};
    StateCell<int> nonce{0};
    StateCell<bool> uploading{false};
    StateCell<std::optional<qint64>> navigateToPost;
    StateCell<std::optional<QString>> slug;
    StateCell<std::optional<QVariantMap>> initialPost;
    QStringList errors;
};

inline QJsonObject feedPage(const QJsonArray &posts, std::optional<int> current, int last)
{
    QJsonObject page{{"data", posts}};
    if (current)
        page.insert("pagination", QJsonObject{{"current_page", *current}, {"last_page", last}});
    return page;
}

inline QJsonObject imagePost(const QJsonValue &id, const QString &caption = QStringLiteral("A photo"))
{
    return {{"id", id}, {"type", "image"}, {"media_url", "storage/chat/p.jpg"}, {"caption", caption},
            {"creator", QJsonObject{{"id", 2}, {"name", "Ben Sample"}}}};
}

inline QJsonObject videoPost(qint64 id)
{
    return {{"id", id}, {"type", "video"}, {"media_url", QStringLiteral("storage/chat/v%1.mp4").arg(id)}, {"caption", "A clip"}};
}

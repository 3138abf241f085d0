#pragma once

#include "core/media/image_loader.h"
#include "features/world_feed/ui/world_feed_screen.h"
#include "features/world_feed/world_post.h"
#include "platform/media/fake_video_playback.h"
#include "widgets/centred_modal.h"
#include "world_feed_fixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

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
        deps.uploadPercent = &uploadPercent;
        deps.askInterests = false;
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
    StateCell<int> uploadPercent{-1};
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

// The feed shown in a window wide enough for its dialogs, at the stand-in's own time (so that
// comment times read as they would).
struct FeedWindow {
    FeedWindow(WorldFeedPagerFixture &fixture, WorldFeedScreen::Deps deps) : f(fixture)
    {
        f.sandbox.clock().setNow(QDateTime::currentDateTimeUtc());
        screen = std::make_unique<WorldFeedScreen>(std::move(deps));
        screen->resize(1000, 720);
        screen->show();
        if (!QTest::qWaitForWindowExposed(screen.get()))
            qWarning("the feed was not shown");
    }
    // Pages to the post `id` among those held; false when it is not there.
    [[nodiscard]] bool showPost(qint64 id)
    {
        WorldFeedPager &pager = screen->pager();
        if (!QTest::qWaitFor([&pager] { return !pager.posts().isEmpty(); }, 5000))
            return false;
        while (WorldPost::id(pager.posts().at(pager.currentIndex())) != id && pager.currentIndex() + 1 < pager.posts().size())
            pager.step(1);
        screen->finishSlide();
        return WorldPost::id(pager.posts().at(pager.currentIndex())) == id;
    }
    void click(WorldPostTarget target) { screen->clickAt(screen->currentPage()->buttonRect(target).center()); }
    [[nodiscard]] const QVariantMap &post() const { return screen->pager().posts().at(screen->pager().currentIndex()); }
    // The dialog of type T open over the feed, once it is there.
    template <typename T>
    [[nodiscard]] T *dialog() const
    {
        T *found = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                CentredModal *modal = CentredModal::topOf(screen.get());
                found = modal ? modal->findChild<T *>() : nullptr;
                return found != nullptr;
            },
            5000);
        return shown ? found : nullptr;
    }

    WorldFeedPagerFixture &f;
    std::unique_ptr<WorldFeedScreen> screen;
};

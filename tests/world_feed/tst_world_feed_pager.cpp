#include "features/world_feed/world_feed_wheel.h"
#include "features/world_feed/world_post.h"
#include "test_registry.h"
#include "world_feed_pager_fixture.h"

#include <QTest>

namespace {

// Ids in feed order, with -1 for a post that has none, so that such posts still show up in a
// comparison.
QList<qint64> heldIds(const WorldFeedPager &pager)
{
    QList<qint64> ids;
    for (const QVariantMap &post : pager.posts())
        ids.append(WorldPost::id(post).value_or(-1));
    return ids;
}

// Lets the answers in flight land and the work put after them run.
void settle(const WorldFeedPager &pager)
{
    QTRY_VERIFY(!pager.isLoading());
    // Two passes, because work run by the first may queue more for the second.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace

// The pager over the stand-in's feed: paging and de-duplication, the header, the players (only
// the page shown plays, a reload releases them), and the posts a link asks for.
class WorldFeedPagerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // nextPage is one past the last page read, even when there is nothing more: 2 after a single
    // page, 3 after two. A page without pagination data counts as the last.
    void pagingReadsPaginationAndDropsRepeats_data()
    {
        QTest::addColumn<QList<QJsonObject>>("pages");
        QTest::addColumn<QList<qint64>>("held");
        QTest::addColumn<bool>("hasMore");
        QTest::addColumn<int>("nextPage");
        QTest::newRow("one of one") << QList<QJsonObject>{feedPage({imagePost(1)}, 1, 1)} << QList<qint64>{1} << false << 2;
        QTest::newRow("no pagination") << QList<QJsonObject>{feedPage({imagePost(1), imagePost(2)}, std::nullopt, 0)} << QList<qint64>{1, 2}
                                       << false << 2;
        // Three or fewer posts after page 1 ask for page 2 at once; 7 and "7" are one post; posts
        // without an id are always added.
        QTest::newRow("repeats across pages")
            << QList<QJsonObject>{feedPage({imagePost(7), imagePost(8)}, 1, 2), feedPage({imagePost("7"), imagePost(9), imagePost(QJsonValue())}, 2, 2)}
            << QList<qint64>{7, 8, 9, -1} << false << 3;
    }
    void pagingReadsPaginationAndDropsRepeats()
    {
        QFETCH(QList<QJsonObject>, pages);
        QFETCH(QList<qint64>, held);
        QFETCH(bool, hasMore);
        QFETCH(int, nextPage);
        WorldFeedPagerFixture f;
        f.answerPages(pages);
        WorldFeedPager pager(f.pagerDeps());
        pager.start();
        // Waits for the ids themselves, because in the last row a second page follows without a
        // step and isLoading could be seen as false between the two.
        QTRY_COMPARE(heldIds(pager), held);
        settle(pager);
        QCOMPARE(pager.hasMore(), hasMore);
        QCOMPARE(pager.nextPage(), nextPage);
        // One request per scripted page: nothing is fetched twice or past the end.
        QCOMPARE(f.pagesAsked(), static_cast<int>(pages.size()));
    }

    void theNextPageIsAskedForThreeFromTheEnd()
    {
        WorldFeedPagerFixture f; // the seeded feed: 60 posts in pages of 10
        WorldFeedPager pager(f.pagerDeps());
        pager.start();
        settle(pager);
        QCOMPARE(pager.posts().size(), 10);
        // Six steps reach index 6, still short of 10 - 3 = 7, so nothing is asked for. The seventh
        // step reaches index 7 and brings page 2, which makes 20 posts.
        for (int i = 0; i < 6; ++i)
            pager.step(1);
        QCOMPARE(f.pagesAsked(), 1);
        pager.step(1); // page index 7 of 10
        settle(pager);
        QCOMPARE(f.pagesAsked(), 2);
        QCOMPARE(pager.posts().size(), 20);
    }

    void anOutageShowsAsAnErrorAndRetryLoadsAgain()
    {
        WorldFeedPagerFixture f;
        // Page 1 fails for as long as it is in this set, so the set is cleared before the reload
        // that is meant to succeed.
        f.server.world().worldFeed.failingPages.insert(1);
        WorldFeedPager pager(f.pagerDeps());
        pager.start();
        settle(pager);
        QVERIFY(pager.posts().isEmpty());
        QVERIFY(!pager.loadError().isEmpty());
        f.server.world().worldFeed.failingPages.clear();
        pager.reload();
        settle(pager);
        QCOMPARE(pager.posts().size(), 10);
        QVERIFY(pager.loadError().isEmpty());
    }

    void theHeaderFadesGoingDownAndReturnsGoingUp()
    {
        WorldFeedPagerFixture f;
        WorldFeedPager pager(f.pagerDeps());
        pager.start();
        settle(pager);
        pager.step(1);
        QVERIFY(!pager.headerVisible());
        pager.step(1);
        QVERIFY(!pager.headerVisible());
        // Brings the header back without moving, so that the next step down has something to hide
        // again.
        pager.showHeader();
        pager.step(1);
        QVERIFY(!pager.headerVisible());
        pager.step(-1);
        QVERIFY(pager.headerVisible());
        pager.step(1);
        // The steps so far end on index 3 with the header hidden; jumping from there to 0 counts
        // as going up.
        pager.showPage(0);
        QVERIFY(pager.headerVisible());
    }

    // 120 units make a step, and smaller events add up to it: 40 three times is one step, 0.5
    // three times is none. After a step the wheel is locked for a while, so four notches at 1000,
    // 1010, 1020 and 1030 ms move one post.
    void wheelNotches_data()
    {
        QTest::addColumn<QList<double>>("angles"); // one event each, 10 ms apart
        QTest::addColumn<int>("steps");
        QTest::newRow("half a unit") << QList<double>{0.5, 0.5, 0.5} << 0;
        QTest::newRow("one notch") << QList<double>{120} << 1;
        QTest::newRow("fine wheel sums to a notch") << QList<double>{40, 40, 40} << 1;
        QTest::newRow("a flick is one post") << QList<double>{120, 120, 120, 120} << 1;
        QTest::newRow("back up") << QList<double>{-120} << -1;
    }
    void wheelNotches()
    {
        QFETCH(QList<double>, angles);
        QFETCH(int, steps);
        WorldFeedWheel wheel;
        int moved = 0;
        // The time is passed in, so the lock is tested without waiting on a real clock.
        qint64 now = 1000;
        for (const double angle : angles) {
            moved += wheel.feed(angle, 0, now);
            now += 10;
        }
        // now is already 10 ms past the last event, so adding kLockMs is sure to be outside the
        // lock. A remainder such as 1.5 from the half units does not turn this notch into two
        // steps.
        QCOMPARE(moved, steps);
        // Once the slide is over the next notch moves again.
        QCOMPARE(wheel.feed(120, 0, now + WorldFeedWheel::kLockMs), 1);
    }

    void theWheelNeverGoesPastTheLastPost()
    {
        WorldFeedPagerFixture f;
        // Page 1 of 1, so there is nothing more to load and index 1 is the end. The second step in
        // either direction must leave the index where it is.
        f.answerPages({feedPage({imagePost(1), imagePost(2)}, 1, 1)});
        WorldFeedPager pager(f.pagerDeps());
        pager.start();
        settle(pager);
        pager.step(1);
        pager.step(1);
        QCOMPARE(pager.currentIndex(), 1);
        pager.step(-1);
        pager.step(-1);
        QCOMPARE(pager.currentIndex(), 0);
    }

    void onlyThePageShownPlays()
    {
        WorldFeedPagerFixture f;
        // The order matters: two videos side by side show a neighbour being kept, and the image at
        // index 2 is a page without a player, from which the videos around it can be watched.
        f.answerPages({feedPage({videoPost(1), videoPost(2), imagePost(3), videoPost(4), imagePost(5)}, 1, 1)});
        WorldFeedPager pager(f.pagerDeps());
        pager.start();
        settle(pager);
        // The video at index 1 gets no player before it is shown.
        QCOMPARE(f.videos.made.size(), 1);
        FakeVideoPlayback *first = f.videos.made.at(0);
        QCOMPARE(first->calls, QStringList{QStringLiteral("open ") + f.api->baseUrl() + QStringLiteral("/storage/chat/v1.mp4")});
        first->reportOpened(4000);
        QVERIFY(pager.playerReady(0));

        pager.step(1);
        QCOMPARE(f.videos.made.size(), 2);
        // The page just left is paused but keeps its player, as it is still next to the one shown.
        QCOMPARE(first->calls.last(), QStringLiteral("pause"));
        FakeVideoPlayback *second = f.videos.made.at(1);
        second->reportOpened(3000);
        QVERIFY(!second->calls.contains(QStringLiteral("pause")));

        // Far pages give their players up.
        pager.step(1);
        // At index 2 the first page is two away and its player is deleted. The list keeps the
        // empty place, so later players keep their indexes, but the pointer `first` must not be
        // used from here on.
        QTRY_VERIFY(f.videos.made.at(0).isNull());
        QCOMPARE(second->calls.last(), QStringLiteral("pause"));
        // What remains is the paused player at index 1; the image shown has none.
        QCOMPARE(pager.playerCount(), 1);

        // A player that answers after the user moved on waits paused.
        pager.step(1);
        QCOMPARE(f.videos.made.size(), 3);
        FakeVideoPlayback *fourth = f.videos.made.at(2);
        pager.step(-1);
        fourth->reportOpened(4000);
        QCOMPARE(fourth->calls.last(), QStringLiteral("pause"));

        // Coming back to a page whose player was given up makes a new one.
        pager.step(-1);
        pager.step(-1);
        // Index 3 was two away from index 1, so that page had lost its player too. Going back
        // makes one for index 1 and one for index 0, on top of the three so far.
        QCOMPARE(f.videos.made.size(), 5);
    }

    void aNonceBumpReleasesThePlayersAndStartsOverAtTheTop()
    {
        WorldFeedPagerFixture f;
        f.answerPages({feedPage({videoPost(1), imagePost(2), imagePost(3), imagePost(4), imagePost(5)}, 1, 1)});
        WorldFeedPager pager(f.pagerDeps());
        pager.start();
        settle(pager);
        f.videos.made.at(0)->reportOpened(4000);
        pager.step(1);
        QCOMPARE(pager.playerCount(), 1); // the neighbour keeps its player
        f.nonce.set(1);
        QTRY_VERIFY(f.videos.made.at(0).isNull());
        // Waited for before settle: until the new request goes out, isLoading may still be false
        // and settle would return too early.
        QTRY_COMPARE(f.pagesAsked(), 2);
        settle(pager);
        QCOMPARE(pager.currentIndex(), 0);
        QCOMPARE(f.server.requestsTo("GET", "/api/v1/world-feed/posts").last().query.queryItemValue("page"), QStringLiteral("1"));
        QCOMPARE(f.videos.made.size(), 2); // page 1's video again
    }

    // A like is applied to the post it was for, found by id when the answer comes back.
    void aLikeLandsOnItsPostAfterAnotherWasPutInFront()
    {
        WorldFeedPagerFixture f;
        f.withoutLikes();
        WorldFeedPager pager(f.pagerDeps());
        pager.start();
        settle(pager);
        const qint64 liked = WorldPost::id(pager.posts().at(0)).value();
        const qint64 before = WorldPost::likesCount(pager.posts().at(0));
        // Holds the like's answer back long enough for the link's post to be put in front of the
        // liked one.
        f.server.delay("POST", "/api/v1/world-feed/posts/{id}/like", 300);
        pager.toggleLike(liked);
        // Meanwhile a link puts another post in front.
        f.initialPost.set(imagePost(5000).toVariantMap());
        // Set after initialPost, so the post is at hand when its id is asked for. 5000 is not in
        // the seeded feed, whose 60 posts start at 1060.
        f.navigateToPost.set(5000);
        QTRY_COMPARE(WorldPost::id(pager.posts().at(0)), std::optional<qint64>(5000));
        QTRY_VERIFY(WorldPost::isLiked(pager.posts().at(1)));
        QCOMPARE(WorldPost::id(pager.posts().at(1)), std::optional<qint64>(liked));
        // The count goes up by one on the post that moved to index 1; the post now at index 0,
        // where the like was made, keeps its 0.
        QCOMPARE(WorldPost::likesCount(pager.posts().at(1)), before + 1);
        QVERIFY(!WorldPost::isLiked(pager.posts().at(0)));
        QCOMPARE(WorldPost::likesCount(pager.posts().at(0)), 0);
    }

    void aLikeAnsweredAfterAReloadIsDropped()
    {
        WorldFeedPagerFixture f;
        f.answerPages({feedPage({imagePost(1), imagePost(2)}, 1, 1)});
        WorldFeedPager pager(f.pagerDeps());
        pager.start();
        settle(pager);
        f.server.delay("POST", "/api/v1/world-feed/posts/{id}/like", 200);
        pager.toggleLike(1);
        // The reload's answer no longer holds post 1, so the late like has no post to land on.
        f.answerPages({feedPage({imagePost(2)}, 1, 1)});
        pager.reload();
        QTRY_COMPARE(f.server.requestsTo("POST", "/api/v1/world-feed/posts/1/like").size(), 1);
        settle(pager);
        QTest::qWait(300); // the stand-in answers the like late, on real time
        // Post 2 now sits at the index post 1 had when it was liked. The late answer must neither
        // mark it nor bring post 1 back.
        QCOMPARE(heldIds(pager), QList<qint64>{2});
        QVERIFY(!WorldPost::isLiked(pager.posts().at(0)));
    }

    // Paging on until the post shows up could fetch the whole feed: after three pages it is
    // asked for by its id and put in front.
    void aRequestedPostIsFoundInThePagesOrFetchedByIdAfterThree_data()
    {
        QTest::addColumn<qint64>("target");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("fetchedById");
        // Ids run down from 1060, so 1035 is at index 60 - 35 = 25, on the third page of ten. 1001
        // is the last of the 60, past the three pages read, so it is fetched by id and placed at
        // index 0.
        QTest::newRow("on page 3") << qint64(1035) << 25 << 0;
        QTest::newRow("on page 6") << qint64(1001) << 0 << 1;
    }
    void aRequestedPostIsFoundInThePagesOrFetchedByIdAfterThree()
    {
        QFETCH(qint64, target);
        QFETCH(int, index);
        QFETCH(int, fetchedById);
        WorldFeedPagerFixture f; // 1060 leads the seeded feed, ten to a page
        f.navigateToPost.set(target);
        WorldFeedPager pager(f.pagerDeps());
        pager.start();
        // value() gives an empty post for an index outside the list, so this can be polled before
        // the first page has arrived.
        QTRY_COMPARE(WorldPost::id(pager.posts().value(pager.currentIndex())), std::optional<qint64>(target));
        QCOMPARE(pager.currentIndex(), index);
        // Index 25 of 30 is short of 27, where page 4 would be asked for, so the count stays at
        // three in both rows.
        QCOMPARE(f.pagesAsked(), 3);
        QCOMPARE(static_cast<int>(f.server.requestsTo("GET", QStringLiteral("/api/v1/world-feed/posts/%1").arg(target)).size()), fetchedById);
        // Cleared once served, so the same request is not still standing afterwards.
        QVERIFY(!f.navigateToPost.value());
    }

    void aShareCodeSetBeforeTheFeedOpenedIsServed()
    {
        WorldFeedPagerFixture f;
        // The id is written in base 36 between the two letters: 1003 is 27 × 36 + 31, or "rv",
        // which makes the code "prvk".
        f.slug.set(QStringLiteral("p") + QString::number(1003, 36) + u'k');
        WorldFeedPager pager(f.pagerDeps());
        pager.start();
        QTRY_COMPARE(WorldPost::id(pager.posts().value(pager.currentIndex())), std::optional<qint64>(1003));
        QVERIFY(!f.slug.value());
        // The id cell must end up empty as well as the share code, so that no request for the post
        // is left over.
        QVERIFY(!f.navigateToPost.value());
    }

    void aShareCodeThatFailsSaysSoAndIsCleared()
    {
        WorldFeedPagerFixture f;
        WorldFeedPager pager(f.pagerDeps());
        pager.start();
        settle(pager);
        // Set after the feed has loaded, so this also shows that a code is picked up while the
        // pager is running.
        f.slug.set(QStringLiteral("nope"));
        QTRY_COMPARE(f.errors.size(), 1);
        // Just the opening words are compared, because the rest of the message depends on the
        // failure.
        QVERIFY(f.errors.first().startsWith(QStringLiteral("Could not open post: ")));
        QVERIFY(!f.slug.value());
    }
};

CORVESSA_TEST(WorldFeedPagerTest)
#include "tst_world_feed_pager.moc"

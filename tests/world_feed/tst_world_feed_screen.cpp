/*
 * Drives the feed screen at a fixed size with real wheel and mouse events, then checks the pager,
 * the page's texts, the fake video player or the server's state. Tests script the fixture's
 * answers before building the screen, so the first load already meets them. ScreenRun joins the
 * fixture and the screen, and its helpers wait for loading and move the sandbox clock instead of
 * sleeping. Loading and liking finish later than the call that starts them, hence the QTRY checks
 * before results are read. Screenshots are taken once the state to be shown has been reached.
 */
#include "features/world_feed/world_post.h"
#include "test_registry.h"
#include "world_feed_pager_fixture.h"

#include <QPainter>
#include <QTest>
#include <QWheelEvent>

namespace {

// The tests click at points chosen for this size, some written as plain numbers such as (150,
// 300), so a change here means checking each of them.
constexpr QSize kFeedSize(420, 760);

// The screen at the feed's size, with the first page's pictures in.
struct ScreenRun {
    // Keeps a reference to the fixture and builds the screen from its dependencies, so the fixture
    // has to be declared first in a test and outlive the run.
    explicit ScreenRun(WorldFeedPagerFixture &fixture) : f(fixture), screen(fixture.screenDeps())
    {
        screen.resize(kFeedSize);
    }
    void waitForPictures()
    {
        // There is no current page to ask until the first load has ended, so this wait must come
        // before currentPage().
        QTRY_VERIFY(!screen.pager().isLoading());
        const std::optional<WorldPostPage> page = screen.currentPage();
        QVERIFY(page);
        // mid(0, 1) gives the first image, or nothing for a post without images, so the loop then
        // ends at once. The grab paints the page without it having to be on display, and the wait
        // polls the cache for this address at this size.
        for (const QString &url : page->imageUrls().mid(0, 1)) {
            (void)screen.grab();
            QTRY_VERIFY(!f.images.cached(url, page->pictureSize()).isNull());
        }
    }
    void wheel(int angle)
    {
        // The turn goes in the vertical angle delta, with the pixel delta left empty. One notch is
        // 120: -120 moves to the next post, 120 to the one before.
        QWheelEvent event(QPointF(200, 400), QPointF(200, 400), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&screen, &event);
        // Moves the sandbox clock past the wheel lock without real waiting, so that a second
        // wheel() in the same test is not ignored; ending the slide then settles the page before
        // the checks.
        f.sandbox.clock().advance(WorldFeedWheel::kLockMs);
        screen.finishSlide();
    }
    // The centre of the page's like button.
    QPoint heart() const { return screen.currentPage()->buttonRect(WorldPostTarget::like).center(); }

    WorldFeedPagerFixture &f;
    WorldFeedScreen screen;
};

// Draws a portrait picture for the fake player to show. The gradient and the word make it easy to
// tell from the loading state in a screenshot.
QImage clipFrame()
{
    QImage frame(360, 640, QImage::Format_RGB32);
    QPainter painter(&frame);
    QLinearGradient gradient(0, 0, 360, 640);
    gradient.setColorAt(0, QColor(0x1e, 0x88, 0xe5));
    gradient.setColorAt(1, QColor(0x8e, 0x24, 0xaa));
    painter.fillRect(frame.rect(), gradient);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    // Set in pixels, not points, so the lettering keeps its size in the image whatever the
    // display's resolution.
    font.setPixelSize(42);
    painter.setFont(font);
    painter.drawText(frame.rect(), Qt::AlignCenter, QStringLiteral("clip"));
    return frame;
}

} // namespace

// The "/world" screen over the stand-in: what a page shows, the wheel, the heart and the double
// click, the header, and the empty and error states; each rendered to a PNG.
class WorldFeedScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aPhotoPageShowsItsCreatorCaptionAndCounts()
    {
        WorldFeedPagerFixture f;
        f.answerPages({feedPage({QJsonObject{{"id", 11}, {"type", "image"}, {"media_url", f.file(QStringLiteral("harbour.jpg"))},
                                             {"caption", "Morning light over the harbour, with the boats coming in one by one #sunrise"},
                                             {"likes_count", 1500}, {"comments_count", 0},
                                             {"creator", QJsonObject{{"id", 2}, {"name", "Ben Sample"}}}}},
                                1, 1)});
        ScreenRun run(f);
        run.waitForPictures();
        const WorldPostPage page = *run.screen.currentPage();
        QCOMPARE(page.name(), QStringLiteral("Ben Sample"));
        // 1500 is shown in thousands with one decimal, 1.5K; the gallery test has 999, which stays
        // as it is.
        QCOMPARE(page.likeCountText(), QStringLiteral("1.5K"));
        QCOMPARE(page.commentCountText(), QString()); // no number under a bubble at 0
        QCOMPARE(page.galleryLabel(), QString());
        saveScreenshot(&run.screen, QStringLiteral("world_feed_photo"));
    }

    void aGalleryShowsItsLabelAndDots()
    {
        WorldFeedPagerFixture f;
        f.answerPages({feedPage({QJsonObject{{"id", 12}, {"type", "image"},
                                             {"media_urls", QJsonArray{f.file(QStringLiteral("g1.jpg")), f.file(QStringLiteral("g2.jpg")), f.file(QStringLiteral("g3.jpg"))}},
                                             {"caption", "Three colours of the market"}, {"likes_count", 999}, {"comments_count", 2},
                                             {"creator", QJsonObject{{"id", 3}, {"name", "Chidi Test"}}}}},
                                1, 1)});
        ScreenRun run(f);
        run.waitForPictures();
        QCOMPARE(run.screen.currentPage()->galleryLabel(), QStringLiteral("Gallery · 3 images"));
        QCOMPARE(run.screen.currentPage()->likeCountText(), QStringLiteral("999"));
        saveScreenshot(&run.screen, QStringLiteral("world_feed_gallery"));
        // The third dot shows the third image.
        const QPoint dotRow(kFeedSize.width() / 2 + 17, kFeedSize.height() - 14);
        // For 420 by 760 the point is (227, 746): 17 to the right of the middle, which lands on
        // the third dot, and 14 above the lower edge.
        run.screen.clickAt(dotRow);
        // Zero-based, so 2 is the third image. waitForPictures covered the first one alone, so
        // this one needs its own grab and wait before the screenshot.
        const QString third = run.screen.currentPage()->imageUrls().at(2);
        (void)run.screen.grab();
        QTRY_VERIFY(!f.images.cached(third, kFeedSize).isNull());
        saveScreenshot(&run.screen, QStringLiteral("world_feed_gallery_third"));
    }

    void aVideoPageShowsItsFrameAndProgress()
    {
        WorldFeedPagerFixture f;
        QJsonObject clip = videoPost(13);
        clip.insert("creator", QJsonObject{{"id", 3}, {"name", "Chidi Test"}});
        clip.insert("likes_count", 2500000);
        clip.insert("comments_count", 1000);
        f.answerPages({feedPage({clip}, 1, 1)});
        ScreenRun run(f);
        // Waits for the player instead of for pictures, since a clip's first sight comes from the
        // player. Exactly one may be made for the single post.
        QTRY_COMPARE(f.videos.made.size(), 1);
        // Has to be taken before reportOpened below, as the loading state ends there.
        saveScreenshot(&run.screen, QStringLiteral("world_feed_video_loading"));
        f.videos.made.at(0)->frame = clipFrame();
        f.videos.made.at(0)->reportOpened(10000);
        // Position 4000 of a length of 10000, so the progress in the screenshot stands at 40
        // percent.
        f.videos.made.at(0)->reportPosition(4000);
        QCOMPARE(run.screen.currentPage()->likeCountText(), QStringLiteral("2.5M"));
        QCOMPARE(run.screen.currentPage()->commentCountText(), QStringLiteral("1.0K"));
        saveScreenshot(&run.screen, QStringLiteral("world_feed_video"));
        // A click on the picture pauses it, another plays it again.
        run.screen.clickAt(QPoint(150, 300));
        QCOMPARE(f.videos.made.at(0)->calls.last(), QStringLiteral("pause"));
        run.screen.clickAt(QPoint(150, 300));
        QCOMPARE(f.videos.made.at(0)->calls.last(), QStringLiteral("resume"));
    }

    void theWheelPagesOnePostPerNotchAndFadesTheHeader()
    {
        WorldFeedPagerFixture f;
        ScreenRun run(f);
        run.waitForPictures();
        run.wheel(-120);
        QCOMPARE(run.screen.pager().currentIndex(), 1);
        // Paging forward dims the header without hiding it, and it stays so until the click below
        // restores full opacity.
        QCOMPARE(run.screen.headerOpacity(), 0.35);
        saveScreenshot(&run.screen, QStringLiteral("world_feed_header_faded"));
        // A click in the faded strip brings the header back and pages nowhere.
        run.screen.clickAt(QPoint(200, 20));
        QCOMPARE(run.screen.headerOpacity(), 1.0);
        QCOMPARE(run.screen.pager().currentIndex(), 1);
        run.wheel(120);
        QCOMPARE(run.screen.pager().currentIndex(), 0);
    }

    void theHeartAndADoubleClickLikeAtTheService()
    {
        WorldFeedPagerFixture f;
        // A like is a toggle, so the post must start unliked; otherwise the first click would take
        // a like away.
        f.withoutLikes();
        ScreenRun run(f);
        run.waitForPictures();
        const qint64 id = WorldPost::id(run.screen.pager().posts().at(0)).value();
        const QString likePath = QStringLiteral("/api/v1/world-feed/posts/%1/like").arg(id);
        run.screen.clickAt(run.heart());
        QTRY_VERIFY(WorldPost::isLiked(run.screen.pager().posts().at(0)));
        // One click must make one request. A second would toggle the like back at the server while
        // the screen might still show it.
        QCOMPARE(f.server.requestsTo("POST", likePath).size(), 1);
        // A double click toggles like the heart does. The post is liked by now, so this one
        // removes the like, and the server's list of likers must lose the user too.
        QTest::mouseDClick(&run.screen, Qt::LeftButton, Qt::NoModifier, QPoint(150, 400));
        QTRY_VERIFY(!WorldPost::isLiked(run.screen.pager().posts().at(0)));
        QVERIFY(!f.server.world().worldFeed.byId(id)->likedBy.contains(WorldFeedFixture::kMe));
    }

    void theEmptyAndErrorStates_data()
    {
        QTest::addColumn<bool>("failing");
        QTest::addColumn<QString>("png");
        QTest::newRow("empty") << false << "world_feed_empty";
        QTest::newRow("error") << true << "world_feed_error";
    }
    void theEmptyAndErrorStates()
    {
        QFETCH(bool, failing);
        QFETCH(QString, png);
        WorldFeedPagerFixture f;
        if (failing)
            f.server.world().worldFeed.failingPages.insert(1);
        else
            f.answerPages({feedPage({}, 1, 1)});
        // ScreenRun takes its dependencies straight from the fixture, so this test builds the
        // screen itself, with its two hooks replaced before the screen gets them.
        WorldFeedScreen::Deps deps = f.screenDeps();
        int composers = 0;
        deps.openComposer = [&composers](QWidget *) { ++composers; };
        deps.openSearch = [](QWidget *) {};
        WorldFeedScreen screen(deps);
        screen.resize(kFeedSize);
        QTRY_VERIFY(!screen.pager().isLoading());
        // One check serves both rows: the error text is empty exactly when the page was not made
        // to fail.
        QCOMPARE(screen.pager().loadError().isEmpty(), !failing);
        saveScreenshot(&screen, png);
        if (!failing) {
            // For 420 by 760 this is (130, 470), left of the middle, on the button that opens the
            // composer. In the error state "Retry" sits in the middle, at (210, 470).
            screen.clickAt(QPoint(kFeedSize.width() / 2 - 80, kFeedSize.height() / 2 + 90));
            QCOMPARE(composers, 1);
            return;
        }
        // "Retry" asks again and shows what came.
        f.server.world().worldFeed.failingPages.clear();
        screen.clickAt(QPoint(kFeedSize.width() / 2, kFeedSize.height() / 2 + 90));
        // Ten posts are one seeded page, so the retry has loaded the real feed and not merely
        // removed the message.
        QTRY_COMPARE(screen.pager().posts().size(), 10);
    }

    void theHeaderSaysUploadingWhileAPostUploads_data()
    {
        QTest::addColumn<bool>("uploading");
        QTest::addColumn<int>("percent");
        QTest::addColumn<QString>("text");
        // A percent of -1 means that no share is known yet: with an upload running the header then
        // leaves out the number, and without one it stays empty.
        QTest::newRow("nothing uploads") << false << -1 << "";
        QTest::newRow("before the first bytes") << true << -1 << "Uploading…";
        QTest::newRow("part sent") << true << 42 << "Uploading… 42%";
        QTest::newRow("all sent, waiting for the answer") << true << 100 << "Uploading… 100%";
    }
    void theHeaderSaysUploadingWhileAPostUploads()
    {
        QFETCH(bool, uploading);
        QFETCH(int, percent);
        QFETCH(QString, text);
        WorldFeedPagerFixture f;
        ScreenRun run(f);
        run.waitForPictures();
        // Set after the screen has loaded, so the header has to follow the values as they change
        // and not just read them at the start.
        f.uploading.set(uploading);
        f.uploadPercent.set(percent);
        QCOMPARE(run.screen.uploadingText(), text);
        if (percent == 42)
            saveScreenshot(&run.screen, QStringLiteral("world_feed_uploading"));
    }
};

CORVESSA_TEST(WorldFeedScreenTest)
#include "tst_world_feed_screen.moc"

/*
 * Drives the media viewer with keys, mouse and direct calls, covering paging, header, zoom,
 * picture loading, video, view-once mode and menus. init() gives each run a new ViewerFixture; a
 * test then builds messages with attachments, turns them into gallery items and opens the viewer
 * on them in the fixture's window. Paging takes time, so the checks wait for the pager first:
 * settlesOn() where a move is expected, and the pager's isSettled() where nothing should move. The
 * viewer, its pages and its pager are then compared, since they have to agree.
 */
#include "features/media_gallery/media_viewer_rules.h"
#include "features/media_gallery/ui/media_page_view.h"
#include "features/media_gallery/ui/thumbnail_strip.h"
#include "features/media_gallery/ui/video_player_widget.h"
#include "features/media_gallery/ui/zoomable_image_surface.h"
#include "platform/multimedia/media_player.h"
#include "test_registry.h"
#include "theme_rows.h"
#include "viewer_fixture.h"
#include "widgets/history/message_bubble_rules.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QTest>

namespace {

// Waits until the pager settles on `index`.
bool settlesOn(MediaGalleryViewer *viewer, int index)
{
    // The page is tested before its position is read because the pager does not keep a page for
    // each index at all times. An x of 0 means the page has come to rest in view. Gives false once
    // kSettleMs has passed.
    return QTest::qWaitFor([&] { return viewer->currentIndex() == index && viewer->pageView()->isSettled() && viewer->pageView()->page(index)
                                        && viewer->pageView()->page(index)->x() == 0; }, kSettleMs);
}

} // namespace

class MediaViewerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ViewerFixture> f;

    // One photo for each message, so the item at index 1 is message 2, "two.jpg".
    [[nodiscard]] QList<GalleryMediaItem> threePhotos() const
    {
        return ViewerFixture::items({ViewerFixture::message(1, {f->file(1, QStringLiteral("one.jpg"), QStringLiteral("image/jpeg"))}),
                                     ViewerFixture::message(2, {f->file(2, QStringLiteral("two.jpg"), QStringLiteral("image/jpeg"))}),
                                     ViewerFixture::message(3, {f->file(3, QStringLiteral("three.png"), QStringLiteral("image/png"))})});
    }

private Q_SLOTS:
    void init() { f = std::make_unique<ViewerFixture>(); }
    void cleanup() { f.reset(); }

    void opensOnTheClampedItem_data()
    {
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("shown");
        // With three items the valid indexes are 0 to 2, so -3 becomes 0 and 7 becomes 2.
        QTest::newRow("before the first") << -3 << 0;
        QTest::newRow("inside") << 1 << 1;
        QTest::newRow("beyond the last") << 7 << 2;
    }

    void opensOnTheClampedItem()
    {
        QFETCH(int, asked);
        QFETCH(int, shown);
        MediaGalleryViewer *viewer = f->open(threePhotos(), asked);
        QCOMPARE(viewer->currentIndex(), shown);
        // The viewer and its pager report their index separately, so both are checked.
        QCOMPARE(viewer->pageView()->currentIndex(), shown);
        QVERIFY(viewer->imageSurface(shown));
        QCOMPARE(viewer->geometry(), f->window.rect());
        // The viewer takes the keyboard focus as it opens, so its keys work without a click first.
        QVERIFY(viewer->hasFocus());
    }

    void pagesNeitherWrapNorShowWhatIsNotThere()
    {
        MediaGalleryViewer *viewer = f->open(threePhotos(), 2);
        QVERIFY(viewer->previousChevron());
        // At an end the chevron is absent altogether, not disabled, so the accessor gives null.
        // The tests ask for it again after paging instead of holding the pointer.
        QVERIFY(!viewer->nextChevron());
        QVERIFY(viewer->thumbnailStrip()->isVisible());
        QTest::keyClick(viewer, Qt::Key_Right);
        // Reading the index straight after the key could pass before a wrong move had begun or
        // ended, so the pager is left to come to rest first. The same wait guards the other keys
        // that should do nothing.
        QTRY_VERIFY_WITH_TIMEOUT(viewer->pageView()->isSettled(), kSettleMs);
        QCOMPARE(viewer->currentIndex(), 2);
        QTest::keyClick(viewer, Qt::Key_Left);
        QVERIFY(settlesOn(viewer, 1));
        QTest::keyClick(viewer, Qt::Key_Left);
        QVERIFY(settlesOn(viewer, 0));
        QVERIFY(!viewer->previousChevron());
        QTest::keyClick(viewer, Qt::Key_Left);
        QTRY_VERIFY_WITH_TIMEOUT(viewer->pageView()->isSettled(), kSettleMs);
        QCOMPARE(viewer->currentIndex(), 0);
        // A tile of the strip and the chevron page too.
        viewer->thumbnailStrip()->tileClicked(2);
        QVERIFY(settlesOn(viewer, 2));
        viewer->previousChevron()->click();
        QVERIFY(settlesOn(viewer, 1));
        // Pages far from the current one are let go.
        QVERIFY(viewer->pageView()->page(0) && viewer->pageView()->page(2));

        // One item: nothing to page to.
        viewer->closeViewer();
        // mid(1, 1) is a list holding just the second photo, so both arrow keys meet an end at
        // once.
        MediaGalleryViewer *single = f->open(threePhotos().mid(1, 1));
        QVERIFY(!single->previousChevron() && !single->nextChevron());
        QVERIFY(!single->thumbnailStrip());
        QTest::keyClick(single, Qt::Key_Right);
        QTest::keyClick(single, Qt::Key_Left);
        QTRY_VERIFY_WITH_TIMEOUT(single->pageView()->isSettled(), kSettleMs);
        QCOMPARE(single->currentIndex(), 0);
    }

    void theTitleNamesTheSenderAndTime_data()
    {
        QTest::addColumn<bool>("mine");
        QTest::addColumn<bool>("hasSender");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::newRow("no sender map") << false << false << "Unknown" << "U";
        // The message does carry the sender "kojo", but on one's own message "You" takes
        // precedence and the initial follows the name shown. In the next row the initial of "kojo"
        // is turned into a capital.
        QTest::newRow("own message without an avatar") << true << true << "You" << "Y";
        QTest::newRow("someone else") << false << true << "kojo" << "K";
    }

    void theTitleNamesTheSenderAndTime()
    {
        QFETCH(bool, mine);
        QFETCH(bool, hasSender);
        QFETCH(QString, name);
        QFETCH(QString, initial);
        // Without a name the message has no sender data at all, which is the case the "Unknown"
        // row needs.
        const Message m = ViewerFixture::message(1, {f->file(1, QStringLiteral("one.jpg"), QStringLiteral("image/jpeg"))},
                                                 hasSender ? std::optional<QString>(QStringLiteral("kojo")) : std::nullopt);
        MediaGalleryViewer *viewer = f->open(ViewerFixture::items({m}, mine));
        QCOMPARE(viewer->senderHeader()->displayName(), name);
        QCOMPARE(viewer->senderHeader()->initial(), initial);
        // The time of day reads as on the message's bubble in the chat.
        QCOMPARE(viewer->senderHeader()->timeText(), QStringLiteral("3/3/2025 at ") + MessageBubbleRules::metaTimeText(m.createdAt));
        QVERIFY(viewer->senderHeader()->avatarUrl().isEmpty());
    }

    // The locale's clock, as in the chat: 24 hours where the locale counts them, 12 with the
    // marker where it does.
    void headerTimes_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("C, midnight") << "C" << QTime(0, 7) << "1/9/2026 at 00:07";
        QTest::newRow("C, evening") << "C" << QTime(23, 59) << "1/9/2026 at 23:59";
        QTest::newRow("de_DE, afternoon") << "de_DE" << QTime(14, 5) << "1/9/2026 at 14:05";
        QTest::newRow("en_US, midnight") << "en_US" << QTime(0, 7) << "1/9/2026 at 12:07 AM";
        QTest::newRow("en_US, noon") << "en_US" << QTime(12, 0) << "1/9/2026 at 12:00 PM";
    }

    void headerTimes()
    {
        QFETCH(QString, locale);
        QFETCH(QTime, time);
        QFETCH(QString, text);
        // The time is built in local time and passed as UTC, so the formatter has to convert it
        // back and the expected texts hold in any time zone. East of UTC, 00:07 on 9 January is
        // still 8 January in UTC, yet the header must read 1/9/2026. The date keeps its month/day
        // order even for de_DE.
        QString shown = MediaViewerRules::formatHeaderTimestamp(QDateTime(QDate(2026, 1, 9), time).toUTC(), QLocale(locale));
        shown.replace(QChar(0x202F), u' '); // newer locale data puts a narrow space before the marker
        QCOMPARE(shown, text);
    }

    void pageKindFollowsTheTypeOrTheAddress()
    {
        // The type says nothing useful and the file is marked as a document, so just the ".webm"
        // ending is left to make this a video page.
        MessageAttachment webm = f->file(5, QStringLiteral("clip.webm"), QStringLiteral("application/octet-stream"));
        webm.isDocument = true;
        MediaGalleryViewer *viewer = f->open(ViewerFixture::items({ViewerFixture::message(1, {webm})}));
        QVERIFY(viewer->videoPlayer(0));
        // Zooming is for pictures, so a video page lacks that button but keeps the download one.
        QVERIFY(!viewer->button(QStringLiteral("zoomIn")));
        QVERIFY(viewer->button(QStringLiteral("download")));
    }

    void zoomStepsWithinOneToFourAndResetsOnAnotherPage()
    {
        MediaGalleryViewer *viewer = f->open(threePhotos());
        // Both pointers are used until the end of the zoom steps, so the buttons must be switched
        // on and off in place and not rebuilt at each step.
        QAbstractButton *in = viewer->button(QStringLiteral("zoomIn"));
        QAbstractButton *out = viewer->button(QStringLiteral("zoomOut"));
        QVERIFY(in && out);
        QVERIFY(!out->isEnabled());
        // Each click adds 0.5, so four clicks go from 1.0 through 1.5, 2.0 and 2.5 to 3.0. The two
        // clicks after that reach the limit of 4.0.
        for (int i = 0; i < 4; ++i)
            in->click();
        QCOMPARE(viewer->zoomLevel(), 3.0);
        QCOMPARE(viewer->imageSurface(0)->scale(), 3.0);
        in->click();
        in->click();
        QCOMPARE(viewer->zoomLevel(), 4.0);
        QVERIFY(!in->isEnabled());
        QVERIFY(out->isEnabled());
        // A gesture below 1 shows as level 1, so only "Zoom in" is on.
        viewer->imageSurface(0)->zoomBy(0.1, QPointF(10, 10));
        // From 4.0 a factor of 0.1 asks for 0.4, and the surface ends at its own minimum. The
        // scale of the surface and the level of the viewer differ from here until the next step.
        QCOMPARE(viewer->imageSurface(0)->scale(), ZoomableImageSurface::kMinScale);
        QCOMPARE(viewer->zoomLevel(), 1.0);
        QVERIFY(in->isEnabled() && !out->isEnabled());
        in->click();
        // The step starts from the shown level of 1.0 and not from the smaller scale of the
        // surface, so it lands on 1.5.
        QCOMPARE(viewer->zoomLevel(), 1.5);
        viewer->goNext();
        QVERIFY(settlesOn(viewer, 1));
        QCOMPARE(viewer->zoomLevel(), 1.0);
        // The page just left is reset as well, so paging back does not bring up a picture that is
        // still enlarged.
        QCOMPARE(viewer->imageSurface(0)->scale(), 1.0);
    }

    void thePictureLoadsAtThePageSizeAndWholeOnceZoomed()
    {
        MediaGalleryViewer *viewer = f->open(threePhotos());
        ZoomableImageSurface *surface = viewer->imageSurface(0);
        QTRY_VERIFY(surface->hasPicture());
        const QString source = f->stand.storage(QStringLiteral("one.jpg"));
        // The cache tells sizes apart: the page's size holds the fitted picture, while an empty
        // QSize stands for the whole one. The whole picture must be missing until the first zoom
        // asks for it.
        QVERIFY(!f->images.cached(source, surface->size()).isNull());
        QVERIFY(f->images.cached(source, QSize()).isNull());
        viewer->zoomIn();
        QTRY_VERIFY(!f->images.cached(source, QSize()).isNull());
        QCOMPARE(f->images.cached(source, QSize()).size(), QSize(640, 480));
        // Clicking the picture hides and shows the controls; the title bar stays.
        QTest::mouseClick(surface, Qt::LeftButton, {}, surface->pictureRect().center().toPoint());
        // With the controls hidden, the download button is gone and its accessor gives null, while
        // the thumbnail strip still exists and is merely invisible. That is why the two are
        // checked in different ways.
        QVERIFY(!viewer->showsControls());
        QVERIFY(!viewer->button(QStringLiteral("download")));
        QVERIFY(!viewer->thumbnailStrip()->isVisible());
        QVERIFY(viewer->button(QStringLiteral("close")));
        QTest::mouseClick(surface, Qt::LeftButton, {}, surface->pictureRect().center().toPoint());
        QVERIFY(viewer->showsControls());
        // A broken address shows the failure.
        const Message broken = ViewerFixture::message(9, {f->file(9, QStringLiteral("missing.gif"), QStringLiteral("image/gif"))});
        MediaGalleryViewer *other = f->open(ViewerFixture::items({broken}));
        QTRY_VERIFY(other->imageSurface(0)->hasFailed());
    }

    void leavingAPlayingVideoPausesIt()
    {
        // One message with two attachments gives two items: the video at index 0 and the photo at
        // index 1.
        const Message m = ViewerFixture::message(1, {f->file(1, QStringLiteral("clip.mp4"), QStringLiteral("video/mp4")),
                                                     f->file(2, QStringLiteral("one.jpg"), QStringLiteral("image/jpeg"))});
        MediaGalleryViewer *viewer = f->open(ViewerFixture::items({m}));
        VideoPlayerWidget *player = viewer->videoPlayer(0);
        QVERIFY(player);
        // Opening a video ends in one of two ways, ready or with an error text, and waiting for
        // either keeps a machine without the codec from running into the timeout.
        QTRY_VERIFY_WITH_TIMEOUT(player->isInitialized() || player->errorText(), 15000);
        if (player->errorText())
            QSKIP("This machine's media backend cannot decode the stand's MP4");
        QCOMPARE(viewer->videoController(0), player->controller());
        player->togglePlayPause();
        QVERIFY(player->isPlaying());
        // The widget counts as playing at once, but the media backend follows later, so its state
        // has to be waited for.
        QTRY_VERIFY(player->controller()->state() == MediaPlayer::State::playing);
        QTest::keyClick(viewer, Qt::Key_Right);
        QVERIFY(settlesOn(viewer, 1));
        // The player pointer is still good here because page 0 is next to the current page, and
        // neighbours are kept.
        QTRY_VERIFY(player->controller()->state() == MediaPlayer::State::paused);
        QVERIFY(!player->isPlaying());
        QVERIFY(!player->isActive());
        // Back on the video, the play badge shows again.
        viewer->goPrevious();
        QVERIFY(settlesOn(viewer, 0));
        QVERIFY(player->isActive());
        // Coming back makes the page active again but does not resume playing; the user has to
        // start it.
        QVERIFY(!player->isPlaying());
    }

    void aVideoWithoutAddressAsksForNothing()
    {
        MessageAttachment empty = f->file(4, QStringLiteral("x.mp4"), QStringLiteral("video/mp4"));
        // The type still says video, so a player page is built, but it has no address to load.
        empty.url.clear();
        // Drops what was recorded during setup, so the count of 0 below covers the opening of the
        // viewer alone.
        f->stand.server.clearRequests();
        MediaGalleryViewer *viewer = f->open(ViewerFixture::items({ViewerFixture::message(1, {empty})}));
        QCOMPARE(viewer->videoPlayer(0)->errorText(), std::optional<QString>(QStringLiteral("No video source available")));
        // With no source nothing is fetched: the player says so as it opens, asking for nothing.
        QCoreApplication::processEvents();
        QCOMPARE(f->stand.server.requests().size(), 0);
        // Copying is for pictures only: Ctrl+C on a video does nothing at all.
        QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
        QTest::keyClick(viewer, Qt::Key_C, Qt::ControlModifier);
        QCoreApplication::processEvents();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
        QVERIFY(ViewerFixture::toast().isEmpty());
        // Escape closes.
        QPointer<MediaGalleryViewer> guard(viewer);
        QTest::keyClick(viewer, Qt::Key_Escape);
        QVERIFY(viewer->isClosed());
        QTRY_VERIFY(!guard);
    }

    void viewOnceKeepsOnlyCloseAndTheStrip()
    {
        MediaGalleryCallbacks callbacks;
        // With a reply handler set, the missing reply button must be due to view-once mode and not
        // to the lack of a handler.
        callbacks.onReplyToMessage = [](const Message &) {};
        MediaGalleryViewer *viewer = f->open(threePhotos(), 0, callbacks, true);
        QVERIFY(viewer->button(QStringLiteral("close")));
        for (const char *name : {"zoomIn", "zoomOut", "goToMessage", "reply", "download", "more"})
            QVERIFY2(!viewer->button(QString::fromLatin1(name)), name);
        QVERIFY(!viewer->previousChevron() && !viewer->nextChevron());
        QVERIFY(viewer->thumbnailStrip()->isVisible());
        QTest::keyClick(viewer, Qt::Key_Right);
        QTRY_VERIFY_WITH_TIMEOUT(viewer->pageView()->isSettled(), kSettleMs);
        // Without paging by key the index stays at 0, although two more items follow.
        QCOMPARE(viewer->currentIndex(), 0);
        viewer->showImageContextMenu(QPoint(10, 10));
        QVERIFY(!viewer->openMenu());
        // A drag does not page either, but the strip does.
        ZoomableImageSurface *surface = viewer->imageSurface(0);
        // The drag covers 500 pixels to the left, the same distance that turns the page in an
        // ordinary viewer in the next test.
        QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(600, 300));
        QTest::mouseMove(surface, QPoint(100, 300));
        QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(100, 300));
        QTRY_VERIFY_WITH_TIMEOUT(viewer->pageView()->isSettled(), kSettleMs);
        QCOMPARE(viewer->currentIndex(), 0);
        // The strip is the one way of paging that this mode leaves open, so it must work even
        // after the key and the drag were refused.
        viewer->thumbnailStrip()->tileClicked(2);
        QVERIFY(settlesOn(viewer, 2));
    }

    void aSidewaysDragPagesUnlessZoomed()
    {
        MediaGalleryViewer *viewer = f->open(threePhotos());
        ZoomableImageSurface *surface = viewer->imageSurface(0);
        // The drag runs left from x 700 to 200 in two moves, and dragging left brings in the next
        // page.
        QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(700, 300));
        QTest::mouseMove(surface, QPoint(500, 300));
        QTest::mouseMove(surface, QPoint(200, 300));
        QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(200, 300));
        QVERIFY(settlesOn(viewer, 1));
        // Zoomed in, the same drag pans the picture.
        viewer->zoomIn();
        ZoomableImageSurface *second = viewer->imageSurface(1);
        // Taken after zooming and before the drag, so the difference comes from the pan alone.
        const QTransform before = second->transform();
        QTest::mousePress(second, Qt::LeftButton, {}, QPoint(700, 300));
        QTest::mouseMove(second, QPoint(500, 300));
        QTest::mouseMove(second, QPoint(400, 300));
        QTest::mouseRelease(second, Qt::LeftButton, {}, QPoint(400, 300));
        QTRY_VERIFY_WITH_TIMEOUT(viewer->pageView()->isSettled(), kSettleMs);
        QCOMPARE(viewer->currentIndex(), 1);
        // Dragging 300 pixels to the left moves the picture left, so its horizontal offset must
        // shrink. The exact amount is left open.
        QVERIFY(second->transform().dx() < before.dx());
    }

    void screenshots_data()
    {
        addThemeRows();
    }

    void screenshots()
    {
        const ThemeRow theme = useThemeRow();
        // The handlers do nothing, but they are set so that the viewer is pictured with its
        // message actions connected.
        MediaGalleryCallbacks all;
        all.onReplyToMessage = [](const Message &) {};
        all.onForwardMessage = [](const Message &) {};
        all.onDeleteMessage = [](const Message &) {};
        all.onPinMessage = [](const Message &, bool) {};
        all.onReactToMessage = [](const Message &, const QString &) {};
        QList<GalleryMediaItem> items = threePhotos();
        // The photos take indexes 0 to 2 and the video becomes index 3, the page asked for near
        // the end.
        items.append(ViewerFixture::items({ViewerFixture::message(4, {f->file(4, QStringLiteral("clip.mp4"), QStringLiteral("video/mp4"))})}));
        // Opens on a middle item, which has neighbours on both sides.
        MediaGalleryViewer *viewer = f->open(items, 1, all);
        // Waits for the picture itself and then for the pager, so that the screenshot shows
        // neither a placeholder nor a page in motion.
        QTRY_VERIFY(viewer->imageSurface(1)->hasPicture());
        QTRY_VERIFY_WITH_TIMEOUT(viewer->pageView()->isSettled(), kSettleMs);
        const QImage shot = saveScreenshot(viewer, theme.picture(QStringLiteral("media_viewer_image")));
        // Light in every theme: the title bar is white.
        QCOMPARE(shot.pixelColor(shot.width() / 2, 4), QColor(Qt::white));
        viewer->button(QStringLiteral("more"))->click();
        QTRY_VERIFY(viewer->openMenu());
        saveScreenshot(viewer->openMenu(), theme.picture(QStringLiteral("media_viewer_more_menu")));
        QCOMPARE(viewer->openMenu()->entries().size(), 5);
        // openMenu() gives a single menu, so this one is closed before the context menu is asked
        // for.
        viewer->openMenu()->close();
        // The context menu takes a position in screen coordinates, hence the mapping from the
        // viewer's own.
        viewer->showImageContextMenu(viewer->mapToGlobal(QPoint(500, 300)));
        QTRY_VERIFY(viewer->openMenu());
        saveScreenshot(viewer->openMenu(), theme.picture(QStringLiteral("media_viewer_context_menu")));
        viewer->openMenu()->close();
        // The video page, once its player is ready (or has failed, which it shows).
        viewer->goToPage(3);
        QVERIFY(settlesOn(viewer, 3));
        // Unlike the pausing test, this one accepts a player that failed, because the error page
        // can be pictured as well.
        QTRY_VERIFY_WITH_TIMEOUT(viewer->videoPlayer(3)->isInitialized() || viewer->videoPlayer(3)->errorText(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(viewer->pageView()->isSettled(), kSettleMs);
        saveScreenshot(viewer, theme.picture(QStringLiteral("media_viewer_video")));
    }
};

CORVESSA_TEST(MediaViewerTest)

#include "tst_media_viewer.moc"

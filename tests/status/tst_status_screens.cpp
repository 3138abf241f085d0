/*
 * Tests the status list, the ring around an avatar, the desktop viewer overlay with its player,
 * and the viewers and comments dialogs, using made-up people instead of a server. Helpers build
 * the items and people relative to one fixed moment, and a fixture wraps them in future cells and
 * hands out the dependencies that the screens ask for. Fades and playing time run on the fixture's
 * fake clock, so a test moves time with advance(), while loading and deletion go through the real
 * event loop and are awaited with QTRY macros. In the tests with a fixture, the lists must be set
 * before a list screen is built, and the fixture must outlive the screens because they keep
 * pointers into it. The looks tests also save screenshots.
 */
#include "core/async/fake_clock.h"
#include "core/media/image_loader.h"
#include "features/status/status_lists.h"
#include "features/status/ui/status_list_screen.h"
#include "features/status/ui/status_ring.h"
#include "features/status/ui/status_sheets.h"
#include "features/status/ui/status_viewer_overlay.h"
#include "platform/media/fake_video_playback.h"
#include "test_registry.h"
#include "test_support.h"
#include "widgets/centred_modal.h"

#include <QAbstractItemView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// The one "now" behind expiry times, ages and the fixture's clock. Because it is fixed, an item's
// being live or expired does not depend on the day the tests run.
const QDateTime kScreensNow = QDateTime::fromSecsSinceEpoch(1'800'000'000);

// The default expiry lies 20 hours ahead, so an item is live unless the caller says otherwise. A
// negative value makes it already expired: -3600 means it ran out an hour before kScreensNow.
StatusUpdate screenItem(qint64 id, StatusType type, const QString &text, qint64 expiresInSecs = 20 * 3600)
{
    StatusUpdate item;
    item.id = id;
    item.type = type;
    item.text = text;
    item.expiresAt = kScreensNow.addSecs(expiresInSecs);
    return item;
}

// The unviewed flag is taken as given and not worked out from the items, so a caller has to keep
// the two in step. The age becomes a time before kScreensNow: 90 minutes is 5400 seconds earlier.
StatusSummary person(qint64 id, const QString &name, QList<StatusUpdate> updates, bool unviewed, qint64 minutesAgo)
{
    StatusSummary summary;
    summary.userId = id;
    summary.userName = name;
    summary.updates = std::move(updates);
    summary.hasUnviewed = unviewed;
    summary.lastUpdated = kScreensNow.addSecs(-minutesAgo * 60);
    return summary;
}

// A portrait picture in a temporary file: local files of our own load without a click.
QString screensPhoto(const QTemporaryDir &folder)
{
    // Much taller than wide, so a square avatar cannot show the whole picture undistorted. Both
    // gradient colours are strong in red and weak in blue, which the avatar check in
    // viewersSheetLooks uses to tell the picture from a grey disc.
    QImage image(360, 640, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 0, 640);
    gradient.setColorAt(0, QColor(0xff, 0x76, 0x75));
    gradient.setColorAt(1, QColor(0xfd, 0xcb, 0x6e));
    painter.fillRect(image.rect(), gradient);
    painter.setBrush(QColor(255, 255, 255, 180));
    painter.drawEllipse(QPoint(180, 260), 70, 70);
    // Ends the painting before the image is written; the painter would otherwise still be active
    // on it during save().
    painter.end();
    const QString path = folder.filePath(QStringLiteral("photo.png"));
    image.save(path);
    return path;
}

// The screens over test-made cells, on the virtual clock, with a scripted video player.
struct ScreensFixture {
    // Sets the clock to the same moment the items are dated from, so that the screens and the test
    // data agree on what has expired. The profile cell is made here because it is the same for all
    // tests; the two lists differ and come from setLists().
    ScreensFixture()
    {
        clock.setNow(kScreensNow);
        profile = std::make_unique<FutureCell<UserProfile>>([]() -> QCoro::Task<UserProfile> {
            UserProfile me;
            me.id = 1;
            me.name = QStringLiteral("Ada Demo");
            co_return me;
        });
    }

    // Call this after setLists(), since it hands out the raw pointers the two list cells have at
    // that moment. Replacing a cell afterwards would leave the returned struct pointing at a
    // destroyed one.
    StatusListScreen::Deps listDeps()
    {
        StatusListScreen::Deps deps;
        deps.list = list.get();
        deps.mine = mine.get();
        // Reloading and replacement notices do nothing here, as the fixture keeps a single profile
        // cell for its whole life.
        deps.profile = {.current = [this]() -> FutureCell<UserProfile> & { return *profile; },
                        .reload = [] {},
                        .onReplaced = [](QObject *, std::function<void()>) {}};
        deps.clock = &clock;
        deps.images = &images;
        // Records the request as text instead of opening a viewer, so a test can compare name,
        // start index and number of items in one string. Ben with three items from the start gives
        // "Ben Sample 0 3 items", and own statuses add " own".
        deps.showViewer = [this](QWidget *, const StatusSummary &summary, const QList<StatusSummary> &, int index, bool own, std::function<void()>) {
            opened.append(QStringLiteral("%1 %2 %3 items%4").arg(summary.userName).arg(index).arg(summary.updates.size()).arg(own ? " own" : ""));
        };
        return deps;
    }

    // Marking as viewed finishes at once without effect and toasts are swallowed, so playing needs
    // no server. The comment callbacks are not set here; a test that opens the comments adds its
    // own to the returned struct.
    StatusViewerScreen::Deps viewerDeps()
    {
        StatusViewerScreen::Deps deps;
        deps.player.clock = &clock;
        deps.player.videos = &videos;
        deps.player.markViewed = [](qint64, bool) -> QCoro::Task<> { co_return; };
        deps.player.toast = [](StatusToastKind, const QString &) {};
        deps.images = &images;
        return deps;
    }

    // Builds fresh cells and runs the event loop until both lists and the profile have settled, so
    // a screen made afterwards starts from loaded data. It returns void because QTRY_VERIFY leaves
    // a failing function with a plain return.
    void setLists(QList<StatusSummary> people, QList<StatusUpdate> own)
    {
        // The lists are captured by value, as the loaders belong to cells that live on after this
        // function's parameters are gone.
        list = std::make_unique<FutureCell<QList<StatusSummary>>>([people]() -> QCoro::Task<QList<StatusSummary>> { co_return people; });
        mine = std::make_unique<FutureCell<MyStatus>>([own]() -> QCoro::Task<MyStatus> {
            MyStatus status;
            status.updates = own;
            co_return status;
        });
        QTRY_VERIFY(!list->value().isLoading() && !mine->value().isLoading() && !profile->value().isLoading());
    }

    FakeClock clock;
    FakeVideoPlaybackFactory videos;
    ImageLoader images;
    std::unique_ptr<FutureCell<UserProfile>> profile;
    std::unique_ptr<FutureCell<QList<StatusSummary>>> list;
    std::unique_ptr<FutureCell<MyStatus>> mine;
    // One entry for each viewer the list screen asked to open, oldest first.
    QStringList opened;
};

// Positions matter to the tests: 0 is Ben, 1 Chidi, 2 the person with nothing live, 3 Efua.
// Placing the expired person between two live ones lets the neighbour tests show that a gap is not
// jumped over.
QList<StatusSummary> screensPeople()
{
    StatusUpdate seen = screenItem(11, StatusType::text, QStringLiteral("Seen"));
    seen.viewed = true;
    StatusUpdate fresh = screenItem(12, StatusType::text, QStringLiteral("Fresh"));
    // Expired and viewed at once, and first in Ben's list. If it were counted, he would have four
    // segments with two viewed, and the fresh item's arc would take the viewed colour.
    StatusUpdate expiredViewed = screenItem(13, StatusType::text, QStringLiteral("Old"), -3600);
    expiredViewed.viewed = true;
    StatusUpdate card = screenItem(21, StatusType::text, QStringLiteral("Good morning from Accra, the sun is up"));
    card.backgroundColor = QStringLiteral("#6c5ce7");
    return {person(2, QStringLiteral("Ben Sample"), {expiredViewed, seen, fresh, screenItem(14, StatusType::image, QString())}, true, 5),
            person(3, QStringLiteral("Chidi Test"), {card}, false, 90),
            person(4, QStringLiteral("Gone Person"), {screenItem(31, StatusType::text, QStringLiteral("x"), -10)}, true, 30 * 60),
            person(5, QStringLiteral("Efua Mensah"), {screenItem(41, StatusType::video, QStringLiteral("Clip"))}, true, 0)};
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. QFETCH looks columns up by name and type, so both must match the
// addColumn call, and the values of a row follow the order in which the columns were added.
class StatusScreensTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Arcs start at the top, -90 degrees, and are spaced evenly, each giving up 4 degrees as a
    // gap. For three segments the step is 360 / 3 = 120, so the starts are -90, 30 and 150 and the
    // sweep is 120 - 4 = 116. In the colours column v stands for viewed and g for unviewed, one
    // letter per arc.
    void ringArcs_data()
    {
        QTest::addColumn<int>("segments");
        QTest::addColumn<int>("viewed");
        QTest::addColumn<bool>("allViewed");
        QTest::addColumn<QList<double>>("starts");
        QTest::addColumn<double>("sweep");
        QTest::addColumn<QString>("colours");
        QTest::newRow("one, unviewed") << 1 << 0 << false << QList<double>{-90} << 356.0 << "g";
        // The viewed count stays 0 here, so the grey arc can only come from the allViewed flag,
        // which outranks the count.
        QTest::newRow("one, all viewed") << 1 << 0 << true << QList<double>{-90} << 356.0 << "v";
        QTest::newRow("two") << 2 << 0 << false << QList<double>{-90, 90} << 176.0 << "gg";
        QTest::newRow("three, one viewed") << 3 << 1 << false << QList<double>{-90, 30, 150} << 116.0 << "vgg";
        QTest::newRow("none") << 0 << 0 << false << QList<double>{} << 0.0 << "";
    }
    void ringArcs()
    {
        QFETCH(int, segments);
        QFETCH(int, viewed);
        QFETCH(bool, allViewed);
        QFETCH(QList<double>, starts);
        QFETCH(double, sweep);
        QFETCH(QString, colours);
        const StatusRing ring{.allViewed = allViewed, .segments = segments, .viewedSegments = viewed};
        const QList<StatusRingArc> arcs = ring.arcs();
        // Comparing the sizes first ends the test on a mismatch, so the loop cannot read past the
        // expected values. With no segments both lists are empty and the loop is skipped.
        QCOMPARE(arcs.size(), starts.size());
        for (int i = 0; i < arcs.size(); ++i) {
            QVERIFY(qAbs(arcs.at(i).startDegrees - starts.at(i)) < 1e-9);
            QVERIFY(qAbs(arcs.at(i).sweepDegrees - sweep) < 1e-9);
            QCOMPARE(arcs.at(i).colour, colours.at(i) == u'v' ? StatusRing::kViewedColour : StatusRing::kUnviewedColour);
        }
    }

    // The rows sit on the edges where the wording changes. Units round down: 3599 seconds is 59
    // whole minutes, and 86340 seconds is 23 whole hours. A time in the future, as from a clock
    // that runs ahead, reads as the present.
    void relativeTimes_data()
    {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("text");
        QTest::newRow("in the future") << qint64(-300) << "Just now";
        QTest::newRow("59 s") << qint64(59) << "Just now";
        QTest::newRow("59 m 59 s") << qint64(3599) << "59m ago";
        QTest::newRow("60 m") << qint64(3600) << "1h ago";
        QTest::newRow("23 h 59 m") << qint64(86340) << "23h ago";
        QTest::newRow("24 h") << qint64(86400) << "Yesterday";
    }
    void relativeTimes()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, text);
        QCOMPARE(StatusListScreen::formatTime(kScreensNow.addSecs(-secondsAgo), kScreensNow), text);
    }

    // The middle row follows the window: 460.8 is 36% of 1280 and 648 is 90% of 720. The same
    // shares would give a width of 288 at 800 and 691.2 at 1920, so the outer rows hold the width
    // to at least 360 and at most 500. The last row also caps the height at 920, where 90% would
    // be 972.
    void overlayCardSizes_data()
    {
        QTest::addColumn<QSizeF>("window");
        QTest::addColumn<QSizeF>("card");
        QTest::newRow("800 x 600") << QSizeF(800, 600) << QSizeF(360, 540);
        QTest::newRow("1280 x 720") << QSizeF(1280, 720) << QSizeF(460.8, 648);
        QTest::newRow("1920 x 1080") << QSizeF(1920, 1080) << QSizeF(500, 920);
    }
    void overlayCardSizes()
    {
        QFETCH(QSizeF, window);
        QFETCH(QSizeF, card);
        const QSizeF size = statusOverlayCardSize(window);
        QVERIFY(qAbs(size.width() - card.width()) < 1e-9 && qAbs(size.height() - card.height()) < 1e-9);
    }

    // A neighbour whose items all expired gets no card, even with a live person beyond it.
    void neighboursSkipNobodyButOnlyExpired()
    {
        // Only the entries directly before and after the given index count, and -1 means no card.
        // Chidi at 1 has the expired person at 2 after him, so his next is -1 although Efua at 3
        // is live; from Efua's side the previous is -1 for the same reason.
        const QList<StatusSummary> people = screensPeople();
        QCOMPARE(statusNeighbours(people, 0, kScreensNow).previous, -1);
        QCOMPARE(statusNeighbours(people, 0, kScreensNow).next, 1);
        QCOMPARE(statusNeighbours(people, 1, kScreensNow).previous, 0);
        QCOMPARE(statusNeighbours(people, 1, kScreensNow).next, -1);
        QCOMPARE(statusNeighbours(people, 3, kScreensNow).previous, -1);
        // An index of -1, a person not in the list, has no neighbours; without that case, adding
        // one would wrongly offer person 0.
        QCOMPARE(statusNeighbours(people, -1, kScreensNow).next, -1);
        // Text is cut after 24 characters and gets an ellipsis: this one has 30. The next line has
        // exactly 24 and must stay whole, which fixes the limit as inclusive.
        QCOMPARE(statusPeekText(QStringLiteral("abcdefghijklmnopqrstuvwxyz1234")), QStringLiteral("abcdefghijklmnopqrstuvwx…"));
        QCOMPARE(statusPeekText(QStringLiteral("abcdefghijklmnopqrstuvwx")), QStringLiteral("abcdefghijklmnopqrstuvwx"));
    }

    // Rows for live people only; a fresh item after an expired viewed one stays green; a row
    // plays only its live items.
    void listShowsLivePeopleWithTheirRings()
    {
        ScreensFixture f;
        f.setLists(screensPeople(), {});
        StatusListScreen screen(f.listDeps(), false);
        screen.resize(420, 560);
        QCOMPARE(screen.personNames(), (QStringList{"Ben Sample", "Chidi Test", "Efua Mensah"}));
        QCOMPARE(screen.ownSubtitle(), QStringLiteral("Tap to add status update"));
        const StatusRing ben = screen.personRings().first();
        // Three of Ben's four items are live, and one of those is viewed. Arc 0 is therefore the
        // viewed one and arc 1 belongs to the fresh item.
        QCOMPARE(ben.segments, 3);
        QCOMPARE(ben.viewedSegments, 1);
        QCOMPARE(ben.arcs().at(1).colour, StatusRing::kUnviewedColour);
        screen.activatePerson(0);
        // Three items and not four: the expired one is dropped before the viewer is asked for, and
        // the start index refers to the shortened list.
        QCOMPARE(f.opened, QStringList{"Ben Sample 0 3 items"});
        QVERIFY(statusListHasUnviewed(f.list->value()));
    }

    void listMessages_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty list") << false << true << "No status updates";
        QTest::newRow("failed") << true << false << "Error loading statuses: Exception: Failed to load statuses: offline";
    }
    void listMessages()
    {
        QFETCH(bool, fails);
        QFETCH(bool, empty);
        QFETCH(QString, message);
        ScreensFixture f;
        f.setLists(empty ? QList<StatusSummary>{} : screensPeople(), {screenItem(90, StatusType::text, QStringLiteral("Mine"))});
        // The failing cell replaces the loaded one after setLists(), which waits only for loading
        // to end, and before listDeps(), which takes the cell's address.
        if (fails) {
            f.list = std::make_unique<FutureCell<QList<StatusSummary>>>([]() -> QCoro::Task<QList<StatusSummary>> {
                // The co_return after the throw is never reached, but it makes the lambda a
                // coroutine. The exception then travels through the task into the cell's error
                // state; in a plain function it would be thrown straight at the caller.
                throw CorvessaException(QStringLiteral("Exception: Failed to load statuses: offline"));
                co_return {};
            });
            QTRY_VERIFY(f.list->value().hasError());
        }
        StatusListScreen screen(f.listDeps(), false);
        QCOMPARE(screen.message(), message);
        // The own row depends on the own statuses alone, so it reads the same whether the people's
        // list is empty or has failed.
        QCOMPARE(screen.ownSubtitle(), QStringLiteral("Tap to view"));
        QVERIFY(!statusListHasUnviewed(f.list->value()));
    }

    void listLooks_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void listLooks()
    {
        QFETCH(bool, dark);
        ScreensFixture f;
        f.setLists(screensPeople(), {screenItem(90, StatusType::text, QStringLiteral("Mine")), screenItem(91, StatusType::text, QStringLiteral("Mine 2"))});
        StatusListScreen screen(f.listDeps(), dark);
        screen.resize(420, 480);
        screen.show();
        // Waits until the window system has really shown the window, so the screenshot is not
        // taken before the first layout and paint.
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        saveScreenshot(&screen, dark ? QStringLiteral("status_list_dark") : QStringLiteral("status_list_light"));
    }

    // The overlay over a window: the card in the middle, the peeks of live neighbours only, and
    // the player closes its own overlay.
    void overlayWithPeeks_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void overlayWithPeeks()
    {
        QFETCH(bool, dark);
        ScreensFixture f;
        QWidget window;
        window.resize(1280, 720);
        window.setStyleSheet(dark ? QStringLiteral("background:#111b21;") : QStringLiteral("background:#f0f2f5;"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QList<StatusSummary> people = screensPeople();
        bool closed = false;
        // Opens on Chidi, whose single text card makes the end of the item the end of the viewer
        // as well. The QPointer turns null once the overlay is deleted, which the last check
        // relies on.
        QPointer<StatusViewerOverlay> overlay = showDesktopStatusViewer(&window, people.at(1), people, 1, false, f.viewerDeps(), [&closed] { closed = true; });
        // The computed card for this window is 460.8 by 648, and the width is rounded to whole
        // pixels.
        QCOMPARE(overlay->cardRect().size(), QSize(461, 648));
        QVERIFY(overlay->previousPeek());
        QVERIFY(!overlay->nextPeek());
        f.clock.advance(StatusViewerOverlay::kFadeMs);
        saveScreenshot(&window, dark ? QStringLiteral("status_overlay_dark") : QStringLiteral("status_overlay_light"));
        // Together with the fade already waited for, this adds up to exactly kTextMs since
        // opening. The item's time therefore runs from the start and not from the end of the
        // fade-in.
        f.clock.advance(StatusPlayer::kTextMs - StatusViewerOverlay::kFadeMs);
        QVERIFY(closed);
        // The close callback has already run by now, at the start of the fade-out. The overlay
        // itself goes only after the fade, and its deletion may need a turn of the event loop,
        // hence the QTRY.
        f.clock.advance(StatusViewerOverlay::kFadeMs);
        QTRY_VERIFY(!overlay);
    }

    // The overlay fades in over 220 ms and out the same way; fading out it lets clicks through and
    // its player's time stands still. A peek card's move fades this one out while the next
    // person's fades in.
    void overlayFadesInAndOutOnTheClock()
    {
        ScreensFixture f;
        QWidget window;
        window.resize(1280, 720);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QList<StatusSummary> people = screensPeople();
        int closings = 0;
        QPointer<StatusViewerOverlay> first = showDesktopStatusViewer(&window, people.at(0), people, 0, false, f.viewerDeps(), [&closings] { ++closings; });
        QCOMPARE(first->opacity(), 0.0);
        f.clock.advance(StatusViewerOverlay::kFadeMs / 2);
        // Halfway through, a linear fade would stand at exactly 0.5; asking for more checks that
        // the fade starts fast and slows down.
        QVERIFY2(first->opacity() > 0.5 && first->opacity() < 1.0, qPrintable(QString::number(first->opacity())));
        f.clock.advance(StatusViewerOverlay::kFadeMs / 2);
        QCOMPARE(first->opacity(), 1.0);
        // The opacity effect is removed at full opacity, so a fully shown overlay is no longer
        // painted through one.
        QVERIFY(!first->graphicsEffect());

        QVERIFY(first->nextPeek());
        QTest::mouseClick(first->nextPeek(), Qt::LeftButton);
        QVERIFY(first->isClosing());
        QVERIFY(first->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(first->screen()->player().isHeld());
        QPointer<StatusViewerOverlay> second;
        // The newest overlay is the last child, so until the next one exists this finds the first
        // again and keeps waiting. The test does not advance the clock meanwhile, so both fades
        // begin at the same reading and the half step below puts each of them halfway.
        QTRY_VERIFY((second = window.findChildren<StatusViewerOverlay *>().constLast()) != first);
        QCOMPARE(second->screen()->player().summary().userName, QStringLiteral("Chidi Test"));
        f.clock.advance(StatusViewerOverlay::kFadeMs / 2);
        QVERIFY(first && first->opacity() > 0.0 && first->opacity() < 1.0);
        QVERIFY(second->opacity() > 0.5 && second->opacity() < 1.0);
        f.clock.advance(StatusViewerOverlay::kFadeMs / 2);
        QTRY_VERIFY(!first);
        QCOMPARE(second->opacity(), 1.0);
        // Moving to a neighbour is not a closing: the callback stays uncalled although the first
        // overlay is gone. It runs once, immediately on dismiss(), before the second overlay has
        // faded out.
        QCOMPARE(closings, 0);
        second->dismiss();
        QCOMPARE(closings, 1);
        f.clock.advance(StatusViewerOverlay::kFadeMs);
        QTRY_VERIFY(!second);
    }

    // The player's looks for each kind: text card, photo, a playing video.
    void playerLooks_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("own");
        QTest::addColumn<QString>("name");
        QTest::newRow("text") << int(StatusType::text) << false << "status_player_text";
        QTest::newRow("photo") << int(StatusType::image) << false << "status_player_photo";
        QTest::newRow("video") << int(StatusType::video) << false << "status_player_video";
        QTest::newRow("own photo") << int(StatusType::image) << true << "status_player_own";
    }
    void playerLooks()
    {
        QFETCH(int, type);
        QFETCH(bool, own);
        QFETCH(QString, name);
        ScreensFixture f;
        QTemporaryDir folder;
        StatusUpdate item = screenItem(7, StatusType(type), type == int(StatusType::text) ? QStringLiteral("Good morning from Accra ☀️") : QString());
        item.backgroundColor = QStringLiteral("#6c5ce7");
        item.viewCount = 3;
        if (type == int(StatusType::image))
            item.mediaUrl = screensPhoto(folder);
        if (type == int(StatusType::video))
            item.mediaUrl = QStringLiteral("http://127.0.0.1:1/clip.mp4");
        StatusViewerScreen screen(person(2, QStringLiteral("Ben Sample"), {item, screenItem(8, StatusType::text, QStringLiteral("Next"))}, true, 5), own,
                                  f.viewerDeps());
        screen.resize(461, 648);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // The scripted player shows nothing by itself. The test takes the playback made last,
        // which is the one for this screen, gives it a plain blue frame and then reports it as
        // opened.
        if (type == int(StatusType::video)) {
            FakeVideoPlayback *video = f.videos.made.last();
            QImage frame(240, 426, QImage::Format_RGB32);
            frame.fill(QColor(0x30, 0x60, 0xa0));
            video->frame = frame;
            video->reportOpened(3000);
        }
        // Waits for the picture at the size of the screen, since the cache is asked by address and
        // size together. Without this the screenshot could show the photo still loading.
        if (type == int(StatusType::image))
            QTRY_VERIFY(!f.images.cached(*item.mediaUrl, QSize(461, 648)).isNull());
        // Download is offered only for someone else's photo or video. A missing button and a
        // hidden one both count as not offered, and the null check has to come first. The reply
        // box, by contrast, must not exist at all on one's own status.
        QCOMPARE(screen.button(QStringLiteral("StatusDownload")) != nullptr && screen.button(QStringLiteral("StatusDownload"))->isVisibleTo(&screen),
                 !own && type != int(StatusType::text));
        QCOMPARE(screen.replyBox() != nullptr, !own);
        saveScreenshot(&screen, name);
    }

    // The comments over the last photo: the player's time stands still, so the dialog and the
    // text typed in it stay; a sent comment joins the list.
    void commentsOverTheLastItemStayOpen()
    {
        ScreensFixture f;
        QWidget window;
        window.resize(1280, 720);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        StatusViewerScreen::Deps deps = f.viewerDeps();
        StatusComment earlier;
        earlier.comment = QStringLiteral("Lovely colours");
        earlier.user = {{QStringLiteral("name"), QStringLiteral("Ben Sample")}};
        earlier.createdAt = QDateTime::fromString(QStringLiteral("2027-01-15T09:05:00Z"), Qt::ISODate);
        // Answers with one comment for whichever status is asked about. The sending stub below
        // echoes the typed text with an empty user, so a sent comment can be followed into the
        // list without a server.
        deps.loadComments = [earlier](qint64) -> QCoro::Task<QList<StatusComment>> { co_return QList<StatusComment>{earlier}; };
        deps.addComment = [earlier](qint64, QString text) -> QCoro::Task<StatusComment> {
            StatusComment added = earlier;
            added.comment = text;
            added.user = {};
            co_return added;
        };
        StatusUpdate photo = screenItem(7, StatusType::image, QString());
        bool closed = false;
        QPointer<StatusViewerOverlay> overlay =
            showDesktopStatusViewer(&window, person(1, QStringLiteral("Ada Demo"), {photo}, false, 1), {}, 0, true, deps, [&closed] { closed = true; });
        // Part of the photo's time is used up before the comments open, so the hold is tested in
        // the middle of an item.
        f.clock.advance(2000);
        overlay->screen()->openComments();
        QTRY_VERIFY(CentredModal::topOf(&window));
        auto *dialog = CentredModal::topOf(&window)->findChild<StatusCommentsDialog *>();
        QVERIFY(dialog);
        QCOMPARE(dialog->shownCount(), 1);
        dialog->commentBox()->setText(QStringLiteral("Thanks all"));
        // A full minute passes with the dialog open. The photo is the only item, so a player still
        // running would finish, close the overlay and take the half-written comment with it.
        f.clock.advance(60000);
        QVERIFY(!closed);
        QVERIFY(CentredModal::topOf(&window));
        QCOMPARE(dialog->commentBox()->text(), QStringLiteral("Thanks all"));
        saveScreenshot(&window, QStringLiteral("status_comments_over_player"));
        // Text made only of spaces must not start a send. The real text is then put in again,
        // because the spaces replaced it.
        dialog->commentBox()->setText(QStringLiteral("   "));
        dialog->sendComment();
        QVERIFY(!dialog->isSending());
        dialog->commentBox()->setText(QStringLiteral("Thanks all"));
        dialog->sendComment();
        QTRY_COMPARE(dialog->shownCount(), 2);
        // The box is emptied once the comment has been added, so the same text is not sent twice
        // by mistake.
        QCOMPARE(dialog->commentBox()->text(), QString());
        CentredModal::topOf(&window)->dismiss();
        // Closing the dialog lets time run again, and a full kImageMs covers whatever was left of
        // the photo.
        f.clock.advance(StatusPlayer::kImageMs);
        QVERIFY(closed);
    }

    // The people's avatars: the picture where one loads, else the name's first letter.
    void viewersSheetLooks_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("count");
        QTest::newRow("light, two") << false << 2;
        QTest::newRow("dark, two") << true << 2;
        QTest::newRow("dark, none") << true << 0;
    }
    void viewersSheetLooks()
    {
        QFETCH(bool, dark);
        QFETCH(int, count);
        QWidget window;
        window.resize(900, 640);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTemporaryDir folder;
        ImageLoader images;
        QList<StatusViewer> viewers;
        for (int i = 0; i < count; ++i)
            viewers.append({i == 0 ? QStringLiteral("Ben Sample") : QStringLiteral("Chidi Test"), i == 0 ? std::optional(screensPhoto(folder)) : std::nullopt,
                            QDateTime::fromString(QStringLiteral("2027-01-15T09:0%1:00Z").arg(i), Qt::ISODate)});
        bool closed = false;
        openStatusViewersSheet(&window, viewers, dark, [&closed] { closed = true; }, &images);
        QVERIFY(CentredModal::topOf(&window));
        // The count label is present for an empty list too and then reads 0.
        QCOMPARE(CentredModal::topOf(&window)->findChild<QLabel *>(QStringLiteral("StatusViewersCount"))->text(), QString::number(count));
        if (count > 0) {
            // Ben's picture is warm; Chidi, without one, keeps the grey disc with his letter.
            QTRY_VERIFY(!images.cached(*viewers.first().userAvatar, QSize(80, 80)).isNull());
            auto *list = CentredModal::topOf(&window)->findChild<QAbstractItemView *>();
            // Inside each avatar, above where a letter would be: rows are 60 high, the avatars 40
            // across at (16, 8) of their row.
            const auto avatarTop = [list](int row) { return QColor(list->viewport()->grab().toImage().pixel(36, row * 60 + 12)); };
            // The grey disc is 0xE0, or 224, in each channel, so it would pass the red test but
            // fail the blue one; only the picture passes both. It is polled because the repaint
            // can come after the cache is filled.
            QTRY_VERIFY(avatarTop(0).red() > 200 && avatarTop(0).blue() < 200);
            QCOMPARE(avatarTop(1), QColor(0xE0, 0xE0, 0xE0));
        }
        // Only the dark theme has a row without viewers, so only its name takes the _empty ending;
        // a light one would overwrite the light screenshot.
        saveScreenshot(&window, dark ? QStringLiteral("status_viewers_dark") + (count ? QString() : QStringLiteral("_empty")) : QStringLiteral("status_viewers_light"));
        CentredModal::topOf(&window)->dismiss();
        QVERIFY(closed);
        QCOMPARE(statusViewerTime(QDateTime::fromString(QStringLiteral("2027-01-15T21:05:00Z"), Qt::ISODate)), QStringLiteral("Jan 15, 9:05 PM"));
    }

    // The comments dialog in both themes: a commenter with a picture, one with an empty address
    // (the letter), one without a name ("Unknown").
    void commentsDialogLooks_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void commentsDialogLooks()
    {
        QFETCH(bool, dark);
        QWidget window;
        window.resize(1000, 720);
        // A palette, not a style sheet, so the window's colour does not cascade into the dialog.
        QPalette behind = window.palette();
        behind.setColor(QPalette::Window, dark ? QColor(0x0b, 0x14, 0x1a) : QColor(0xf0, 0xf2, 0xf5));
        window.setPalette(behind);
        window.setAutoFillBackground(true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTemporaryDir folder;
        const QString photo = screensPhoto(folder);
        ImageLoader images;
        const QDateTime at = QDateTime::fromString(QStringLiteral("2027-01-15T09:05:00Z"), Qt::ISODate);
        const QList<StatusComment> comments{
            {QStringLiteral("Lovely colours"), {{"name", "Ben Sample"}, {"avatar_url", photo}}, at},
            {QStringLiteral("Where is this?"), {{"name", "Chidi Test"}, {"avatar_url", ""}}, at.addSecs(60)},
            {QStringLiteral("👍"), {}, at.addSecs(120)}};
        // Nothing is sent in this test, so the send callback merely returns a blank comment to
        // satisfy the signature.
        openStatusCommentsDialog(&window, comments, [](QString) -> QCoro::Task<StatusComment> { co_return StatusComment{}; }, dark, {}, &images);
        auto *dialog = CentredModal::topOf(&window)->findChild<StatusCommentsDialog *>();
        QVERIFY(dialog);
        QCOMPARE(dialog->shownCount(), 3);
        // Only the first commenter has a picture to wait for. The size must be the one the dialog
        // requests, 72 here against 80 in the viewers sheet, or the lookup would never succeed.
        QTRY_VERIFY(!images.cached(photo, QSize(72, 72)).isNull());
        saveScreenshot(&window, dark ? QStringLiteral("status_comments_dark") : QStringLiteral("status_comments_light"));
        CentredModal::topOf(&window)->dismiss();
    }
};

// Adds the class to the test registry. The moc include after it is needed because a class with
// Q_OBJECT defined in a .cpp file must have its generated code compiled in the same file, after
// the class.
CORVESSA_TEST(StatusScreensTest)
#include "tst_status_screens.moc"

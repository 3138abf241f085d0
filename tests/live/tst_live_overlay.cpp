// The host's overlay pieces on a virtual clock: where a gift float stands and how it fades, that
// it reports its end once, and what the social feed shows of its entries.
#include "core/async/fake_clock.h"
#include "features/live/ui/broadcast_social_feed.h"
#include "features/live/ui/gift_float_animator.h"
#include "test_registry.h"
#include "test_support.h"

#include <QTest>

namespace {

// Without a greeting the entry is one that offers no "Say hi". `n` goes into the id, so a test can
// tell which entry stands in which row.
BroadcastFeedEntry overlayEntry(int n, const QString &emoji = QStringLiteral("❤️"), std::optional<QString> greeting = std::nullopt)
{
    return {QStringLiteral("l_%1").arg(n), emoji, QStringLiteral("Viewer %1 tapped").arg(n), QStringLiteral("%1 likes on stream").arg(n),
            QColor(0xFF, 0x40, 0x81), std::move(greeting)};
}

} // namespace

class LiveOverlayTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A value of -1 means the row does not check that field. The times are shares of a 2600 ms
    // run: 572 is 22 %, 1040 is 40 % and 1430 is 55 %, the last moment at full opacity.
    void giftFloatFrames_data()
    {
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<double>("y");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<double>("scale");
        QTest::newRow("start") << qint64(0) << 0.78 << 1.0 << 0.45;
        QTest::newRow("popped") << qint64(572) << -1.0 << 1.0 << 1.15;
        QTest::newRow("settled") << qint64(1040) << -1.0 << 1.0 << 1.0;
        QTest::newRow("fade starts") << qint64(1430) << -1.0 << 1.0 << -1.0;
        QTest::newRow("end") << qint64(2600) << 0.12 << 0.0 << 0.85;
    }
    void giftFloatFrames()
    {
        QFETCH(qint64, elapsed);
        QFETCH(double, y);
        QFETCH(double, opacity);
        QFETCH(double, scale);
        const GiftFloatAnimator::Frame frame = GiftFloatAnimator::frameAt(elapsed);
        // Opacity has no such guard because every row gives a real value for it.
        if (y >= 0)
            QVERIFY(qAbs(frame.y - y) < 1e-9);
        QVERIFY(qAbs(frame.opacity - opacity) < 1e-9);
        if (scale >= 0)
            QVERIFY(qAbs(frame.scale - scale) < 1e-9);
        // It rises all the way and never fades before 55 % of the run.
        QVERIFY(GiftFloatAnimator::frameAt(1000).y < GiftFloatAnimator::frameAt(500).y);
        // 1500 ms is just past the 1430 ms where the fade begins, so the opacity must already have
        // dropped.
        QVERIFY(GiftFloatAnimator::frameAt(1500).opacity < 1.0);
    }

    // Drives a float through its run by hand. The layer is its parent and owns it, so the test
    // never deletes this one and can still read it after it has ended and hidden itself.
    void giftFloatRunsOnceOnTheClock()
    {
        FakeClock clock;
        QWidget layer;
        layer.resize(1000, 800);
        layer.show();
        int done = 0;
        auto *gift = new GiftFloatAnimator({0, QStringLiteral("🌹"), QStringLiteral("Bob"), QStringLiteral("sent Rose"), 0.5}, clock, [&done] { ++done; }, &layer);
        gift->show();
        QCOMPARE(gift->leftEdge(), 428);
        QCOMPARE(gift->y(), 624); // 78 % of 800
        clock.advance(1430);
        QCOMPARE(gift->frame().opacity, 1.0);
        QVERIFY(!saveScreenshot(&layer, "live_gift_float").isNull());
        // 1430 + 1169 = 2599 ms, one short of the end, so nothing may be reported yet. The next
        // single millisecond completes the run.
        clock.advance(1169);
        QCOMPARE(done, 0);
        clock.advance(1);
        QCOMPARE(done, 1);
        QCOMPARE(gift->frame().opacity, 0.0);
        QCOMPARE(gift->y(), 96); // 12 % of 800
        QVERIFY(!gift->isVisible());
        // More time after the end must not report it again.
        clock.advance(5000);
        QCOMPARE(done, 1);

        // A float closed before its end never reports one.
        int early = 0;
        auto *closed = new GiftFloatAnimator({1, QStringLiteral("🎁"), QStringLiteral("Ann"), QString(), 0.2}, clock, [&early] { ++early; }, &layer);
        clock.advance(1000);
        // Deleted at 1000 of 2600 ms. The clock then moves well past the end, which would call the
        // callback if the float had left a timer behind.
        delete closed;
        clock.advance(3000);
        QCOMPARE(early, 0);
    }

    void socialFeedShowsTheNewestEight()
    {
        FakeClock clock;
        QWidget layer;
        layer.resize(420, 900);
        layer.setStyleSheet(QStringLiteral("background: #35506B;"));
        layer.show();
        QString greeted;
        BroadcastSocialFeed feed(clock, 300, [&greeted](const QString &name) { greeted = name; }, &layer);
        feed.setAnchor(QPoint(12, 892));
        // With no entries the feed hides and takes no height.
        feed.setEntries({});
        QVERIFY(!feed.isVisible());
        QCOMPARE(feed.height(), 0);

        QList<BroadcastFeedEntry> entries;
        // Counts down so that the newest comes first, as the feed expects. Ten entries are two
        // more than it shows: rows 0 to 7 are kept, and row 7 is the entry made with 3.
        for (int i = 10; i >= 1; --i)
            entries.append(overlayEntry(i));
        // A join offers "Say hi"; an empty greeting name offers nothing; a chat line may have no message.
        entries[0] = {QStringLiteral("vj_1"), QStringLiteral("👋"), QStringLiteral("Ann"), QStringLiteral("joined"), QColor(0x81, 0xC7, 0x84), QStringLiteral("Ann")};
        entries[1] = {QStringLiteral("c_1"), QStringLiteral("💬"), QStringLiteral("Bob"), QString(), QColor(0x64, 0xB5, 0xF6), QString()};
        entries[2] = {QStringLiteral("c_2"), QStringLiteral("💬"), QStringLiteral("Cleo"),
                      QStringLiteral("This stream is lovely, greetings from the other side of the river where it rains all week"),
                      QColor(0x64, 0xB5, 0xF6), std::nullopt};
        feed.setEntries(entries);
        QCOMPARE(feed.shownRows(), 8);
        QCOMPARE(feed.shownEntry(0).id, QStringLiteral("vj_1"));
        QCOMPARE(feed.shownEntry(7).id, entries.at(7).id);
        QVERIFY(!feed.sayHiRect(0).isEmpty());
        QVERIFY(feed.sayHiRect(1).isEmpty());
        QVERIFY(feed.sayHiRect(2).isEmpty());
        // The column grows to its rows over 200 ms, and stands on its anchor.
        clock.advance(100);
        QVERIFY(feed.height() > 0 && feed.height() < feed.targetHeight());
        clock.advance(200);
        QCOMPARE(feed.height(), feed.targetHeight());
        // QRect::bottom() is the last row inside the rectangle, hence the + 1 to compare it with
        // the anchor's y. The feed grows upwards from there.
        QCOMPARE(feed.geometry().bottom() + 1, 892);
        QVERIFY(!saveScreenshot(&layer, "live_social_feed").isNull());

        // The click must pass on the greeting name of row 0, not its id or position.
        QTest::mouseClick(&feed, Qt::LeftButton, {}, feed.sayHiRect(0).center());
        QCOMPARE(greeted, QStringLiteral("Ann"));
    }
};

CORVESSA_TEST(LiveOverlayTest)
#include "tst_live_overlay.moc"

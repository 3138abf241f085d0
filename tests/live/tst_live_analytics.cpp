// The creator's analytics: the short counts and durations, the recent broadcasts' tiles, and the
// screen's three views over the stand-in's analytics; drawn in light and dark.
#include "features/live/live_broadcast_repository.h"
#include "features/live/ui/live_analytics_screen.h"
#include "stand_api_fixture.h"
#include "test_registry.h"

#include <QPushButton>
#include <QTest>

namespace {

// User 1's analytics in a 720 px window, over a cell the fixture owns.
struct LiveAnalyticsFixture : StandApiFixture {
    // The repository is made before the cell, whose loader calls through it. The loader captures
    // `this`, so the fixture must stay where it was built.
    LiveAnalyticsFixture()
    {
        if (start())
            await(api->saveToken(server.world().issueToken(1)));
        repository = std::make_unique<LiveBroadcastRepository>(*api);
        cell = std::make_unique<LiveCreatorAnalyticsCell>([this] { return repository->getCreatorAnalytics(); });
        window.resize(720, 640);
    }
    // Runs before the members are destroyed, so the screen goes while its cell and window still
    // exist. Deleting a child also takes it off its parent, so the window does not delete it
    // again.
    ~LiveAnalyticsFixture() { delete screen; }
    // Replaces the screen but keeps the cell, so a second call shows a new screen over the answer
    // already loaded. References from an earlier call are dead after it.
    LiveAnalyticsScreen &open(bool dark = false)
    {
        delete screen;
        // The screen reaches the cell only through these functions. `onReplaced` ignores its
        // callback because the fixture keeps one cell for its whole life.
        screen = new LiveAnalyticsScreen({.analytics = {.current = [this]() -> LiveCreatorAnalyticsCell & { return *cell; },
                                                        .reload = [this] { cell->refresh(); },
                                                        .onReplaced = [](QObject *, std::function<void()>) {}}},
                                         dark, &window);
        screen->resize(window.size());
        window.show();
        // Needed from the second call on: a child added to a window that is already visible stays
        // hidden until it is shown itself.
        screen->show();
        return *screen;
    }
    [[nodiscard]] int loads() const { return server.requestsTo("GET", "/api/v1/live/creator/analytics").size(); }

    std::unique_ptr<LiveBroadcastRepository> repository;
    std::unique_ptr<LiveCreatorAnalyticsCell> cell;
    QWidget window;
    LiveAnalyticsScreen *screen = nullptr;
};

QString analyticsTheme(bool dark)
{
    return dark ? QStringLiteral("dark") : QStringLiteral("light");
}

} // namespace

class LiveAnalyticsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Counts below 1000 are shown as they are, then thousands with K and millions with M, each
    // with one decimal.
    void shortCounts_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("shown");
        QTest::newRow("0") << qint64(0) << "0";
        QTest::newRow("999") << qint64(999) << "999";
        QTest::newRow("1000") << qint64(1000) << "1.0K";
        QTest::newRow("1234") << qint64(1234) << "1.2K";
        // 1250 / 1000 is 1.25, which a double holds exactly, so it is a true tie and goes up to
        // 1.3.
        QTest::newRow("1250 tie up") << qint64(1250) << "1.3K";
        // 1.95 has no exact double and the nearest one lies just below it, so it rounds to 1.9 and
        // not 2.0.
        QTest::newRow("1950 below the tie") << qint64(1950) << "1.9K";
        QTest::newRow("12345") << qint64(12345) << "12.3K";
        // The unit is chosen before rounding: 999999 is below a million, so it stays in K, and
        // 999.999 rounds to 1000.0.
        QTest::newRow("999999") << qint64(999999) << "1000.0K";
        QTest::newRow("1000000") << qint64(1000000) << "1.0M";
        QTest::newRow("12345678") << qint64(12345678) << "12.3M";
        QTest::newRow("negative") << qint64(-5) << "-5";
    }
    void shortCounts()
    {
        QFETCH(qint64, count);
        QFETCH(QString, shown);
        QCOMPARE(LiveAnalyticsScreen::formatCount(count), shown);
    }

    // The same minutes are written in two ways. The total drops a zero minutes part, while a tile
    // keeps it and shows no duration at all for zero: 60 gives "1h" and "1h 0m". 135 is 2 × 60 +
    // 15, so both read "2h 15m".
    void durations_data()
    {
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("tile"); // "-" for none
        QTest::newRow("0") << qint64(0) << "0m" << "-";
        QTest::newRow("45") << qint64(45) << "45m" << "45m";
        QTest::newRow("59") << qint64(59) << "59m" << "59m";
        QTest::newRow("60") << qint64(60) << "1h" << "1h 0m";
        QTest::newRow("61") << qint64(61) << "1h 1m" << "1h 1m";
        QTest::newRow("120") << qint64(120) << "2h" << "2h 0m";
        QTest::newRow("135") << qint64(135) << "2h 15m" << "2h 15m";
    }
    void durations()
    {
        QFETCH(qint64, minutes);
        QFETCH(QString, total);
        QFETCH(QString, tile);
        QCOMPARE(LiveAnalyticsScreen::formatDuration(minutes), total);
        const LiveRecentBroadcasts::Tile shown = LiveRecentBroadcasts::tileOf(QJsonObject{{"duration_minutes", minutes}});
        // A tile without a duration holds an empty optional, which "-" stands for in the table.
        QCOMPARE(shown.duration.value_or(QStringLiteral("-")), tile);
    }

    void recentTiles_data()
    {
        QTest::addColumn<QJsonObject>("broadcast");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("live");
        QTest::addColumn<QString>("dateLine"); // "-" for none
        QTest::addColumn<QString>("views");
        // The word stays "views" even for a count of one.
        QTest::newRow("whole") << QJsonObject{{"title", "Morning"}, {"status", "live"}, {"viewers_count", 1}, {"started_at", "2024-03-05T14:07:00Z"}}
                               << "Morning" << true << "Mar 5, 2024 • 14:07" << "1 views";
        QTest::newRow("bare") << QJsonObject{} << "Untitled" << false << "-" << "0 views";
        // A time without a zone is shown as written, with no shift.
        QTest::newRow("ended") << QJsonObject{{"status", "ended"}, {"started_at", "2024-12-24T09:05:00"}} << "Untitled" << false << "Dec 24, 2024 • 09:05"
                               << "0 views";
        // 23:30 at two hours behind UTC is 01:30 UTC, which also moves the date to the next day.
        QTest::newRow("zone to UTC") << QJsonObject{{"started_at", "2024-03-05T23:30:00-02:00"}} << "Untitled" << false << "Mar 6, 2024 • 01:30" << "0 views";
        // Text that does not parse as a date is passed through unchanged instead of being dropped.
        QTest::newRow("no date") << QJsonObject{{"started_at", "yesterday"}} << "Untitled" << false << "yesterday" << "0 views";
    }
    void recentTiles()
    {
        QFETCH(QJsonObject, broadcast);
        QFETCH(QString, title);
        QFETCH(bool, live);
        QFETCH(QString, dateLine);
        QFETCH(QString, views);
        const LiveRecentBroadcasts::Tile tile = LiveRecentBroadcasts::tileOf(broadcast);
        QCOMPARE(tile.title, title);
        QCOMPARE(tile.live, live);
        QCOMPARE(tile.dateLine.value_or(QStringLiteral("-")), dateLine);
        QCOMPARE(tile.views, views);
    }

    void screenOverTheStand_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void screenOverTheStand()
    {
        QFETCH(bool, dark);
        LiveAnalyticsFixture f;
        // Nothing hosted yet: zero totals and "No broadcasts yet".
        LiveAnalyticsScreen &first = f.open(dark);
        // The load cannot finish before control returns to the event loop, so a first opening has
        // to show the loading view.
        QCOMPARE(first.view(), LiveAnalyticsScreen::View::loading);
        QTRY_COMPARE(first.view(), LiveAnalyticsScreen::View::data);
        QCOMPARE(first.totals(), (QStringList{"0", "0", "0m"}));
        QVERIFY(!first.recent()->isVisibleTo(&first));
        QVERIFY(!saveScreenshot(&f.window, "live_analytics_empty_" + analyticsTheme(dark)).isNull());

        // Two lives hosted; opening again shows the kept answer, F5 asks again.
        await(f.repository->startBroadcast(QStringLiteral("First")));
        // After this the first live no longer counts as live, and the newer one leads the list;
        // the tile checks below rest on both.
        await(f.repository->startBroadcast(QStringLiteral("Second")));
        LiveAnalyticsScreen &again = f.open(dark);
        // No waiting here: the cell still holds its answer, so the new screen skips the loading
        // view, and the one request counted below is from the first opening.
        QCOMPARE(again.view(), LiveAnalyticsScreen::View::data);
        QCOMPARE(f.loads(), 1);
        QTest::keyClick(&again, Qt::Key_F5);
        // The first total counts the broadcasts, so its change from "0" to "2" marks the arrival
        // of the new answer. The tiles are read only after that.
        QTRY_COMPARE(again.totals().constFirst(), QStringLiteral("2"));
        QCOMPARE(again.recent()->tiles().size(), 2);
        QCOMPARE(again.recent()->tiles().constFirst().title, QStringLiteral("Second"));
        QVERIFY(again.recent()->tiles().constFirst().live);
        QVERIFY(!again.recent()->tiles().constLast().live);
        QVERIFY(!saveScreenshot(&f.window, "live_analytics_data_" + analyticsTheme(dark)).isNull());

        // A failure shows its view, without details; "Retry" loads again.
        f.server.failWith("GET", "/api/v1/live/creator/analytics", 500, QJsonObject{{"message", "Server Error"}});
        // Refreshes the cell behind the screen's back; the failure must replace the data view that
        // is already showing.
        f.cell->refresh();
        QTRY_COMPARE(again.view(), LiveAnalyticsScreen::View::failed);
        QVERIFY(!saveScreenshot(&f.window, "live_analytics_failed_" + analyticsTheme(dark)).isNull());
        // Must come before Retry, or the new load would meet the same 500.
        f.server.clearOverrides();
        buttonIn(&again, QStringLiteral("Retry"))->click();
        QTRY_COMPARE(again.view(), LiveAnalyticsScreen::View::data);
    }
};

CORVESSA_TEST(LiveAnalyticsTest)
#include "tst_live_analytics.moc"

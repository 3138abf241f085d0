/*
 * Checks how a connectivity report turns into one primary kind and an online flag, and how a
 * return from offline starts an outbox flush and a forced sync. Most notifier tests build a
 * Fixture, whose fake source is changed by hand and whose container hands out the notifier. The
 * notifier must be read before the source changes, since the follow-ups depend on the offline
 * state it saw. The flag is checked straight after a change, while follow-up counts are waited for
 * through the event loop.
 */
#include "core/connectivity/connectivity_notifier.h"
#include "core/connectivity/connectivity_service.h"
#include "core/session/session_hook.h"
#include "platform/connectivity/fake_connectivity_source.h"
#include "platform/connectivity/system_connectivity_source.h"
#include "test_registry.h"
#include "test_support.h"

#include <QTest>

using Kind = ConnectionKind;

namespace {

// A container whose outbox flush and forced sync only count how often they were started.
struct Fixture {
    // The sandbox and source are declared before the container that refers to them, so they are
    // destroyed after it.
    TestSandbox sandbox;
    FakeConnectivitySource source;
    ProviderContainer container;
    int flushes = 0;
    int syncs = 0;

    explicit Fixture(ConnectionReport initial = {Kind::Wifi})
    {
        source.setCurrent(std::move(initial));
        sandbox.install(container);
        container.overrideWithValue(connectivitySourceProvider, source);
        // A QCoro::Task body starts running when it is called, so the count rises at the start of
        // a follow-up. Both lambdas hold this, which ties them to the address of the Fixture: it
        // must not be moved or copied.
        container.read(outboxFlushProvider).install([this]() -> QCoro::Task<> {
            ++flushes;
            co_return;
        });
        container.read(forcedBackgroundSyncProvider).install([this]() -> QCoro::Task<> {
            ++syncs;
            co_return;
        });
    }

    ConnectivityNotifier &notifier() { return container.read(connectivityProvider); }
};

} // namespace

class ConnectivityTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void primaryResult_data()
    {
        QTest::addColumn<ConnectionReport>("report");
        QTest::addColumn<Kind>("primary");
        QTest::addColumn<bool>("flagOnline");
        // An empty report has no kind to pick, yet it counts as online; a report made up of None
        // entries clears the flag, as the next row shows.
        QTest::newRow("empty") << ConnectionReport{} << Kind::None << true;
        QTest::newRow("none only") << ConnectionReport{Kind::None, Kind::None} << Kind::None << false;
        QTest::newRow("bluetooth only") << ConnectionReport{Kind::Bluetooth} << Kind::Bluetooth << true;
        // The primary kind is picked by rank and not by position in the report: Vpn is listed
        // first here, yet Wifi is the result.
        QTest::newRow("wifi and vpn") << ConnectionReport{Kind::Vpn, Kind::Wifi} << Kind::Wifi << true;
        QTest::newRow("ethernet before mobile") << ConnectionReport{Kind::Mobile, Kind::Ethernet} << Kind::Ethernet << true;
        QTest::newRow("other before bluetooth") << ConnectionReport{Kind::Bluetooth, Kind::Other} << Kind::Other << true;
        QTest::newRow("none then bluetooth") << ConnectionReport{Kind::None, Kind::Bluetooth} << Kind::Bluetooth << true;
    }
    void primaryResult()
    {
        QFETCH(ConnectionReport, report);
        QFETCH(Kind, primary);
        QFETCH(bool, flagOnline);
        QCOMPARE(ConnectivityService::primaryResult(report), primary);
        QCOMPARE(ConnectivityNotifier::resultsIndicateOnline(report), flagOnline);
    }

    void emptyReportIsOnlineForTheFlagButNoNetworkForTheService()
    {
        Fixture f(ConnectionReport{});
        QVERIFY(f.notifier().isOnline());
        // An expected message that does not arrive fails the test, so this line also checks which
        // answer was logged. It must be set up before the call that logs.
        QTest::ignoreMessage(QtDebugMsg, "📡 No network connectivity");
        QVERIFY(!await(ConnectivityService::hasInternetConnection(f.source)));
        f.source.setCurrent({Kind::Bluetooth});
        QTest::ignoreMessage(QtDebugMsg, "✅ Desktop network interface available");
        QVERIFY(await(ConnectivityService::hasInternetConnection(f.source)));
    }

    void failingCheckAnswersNoNetwork()
    {
        Fixture f;
        f.source.setFailChecks(true);
        QTest::ignoreMessage(QtDebugMsg, "❌ Error checking connectivity: connectivity unavailable");
        QVERIFY(!await(ConnectivityService::hasInternetConnection(f.source)));
    }

    void startsOnlineUntilTheFirstReportArrives()
    {
        Fixture f({Kind::None});
        f.source.setAnswerDelayMs(100, f.sandbox.clock());
        auto &n = f.notifier();
        QVERIFY(n.isOnline());
        // The answer is held back on the sandbox clock, so the flag keeps its starting value until
        // that clock has moved by the full 100 ms.
        f.sandbox.clock().advance(100);
        QTRY_VERIFY(!n.isOnline());
        QCOMPARE(f.flushes + f.syncs, 0);
    }

    void firstReportNeverStartsFollowUps()
    {
        Fixture f({Kind::Wifi});
        QVERIFY(f.notifier().isOnline());
        // Running the event loop gives a wrongly started follow-up the chance to be counted before
        // the zeros are checked.
        QCoreApplication::processEvents();
        QCOMPARE(f.flushes, 0);
        QCOMPARE(f.syncs, 0);
    }

    void aChangeBeforeTheFirstAnswerWins()
    {
        Fixture f({Kind::Wifi});
        f.source.setAnswerDelayMs(100, f.sandbox.clock());
        auto &n = f.notifier();
        f.source.change({Kind::None});
        QVERIFY(!n.isOnline());
        f.sandbox.clock().advance(100); // the stale "wifi" answer of the first check is dropped
        QCoreApplication::processEvents();
        QVERIFY(!n.isOnline());
    }

    void offlineToOnlineStartsEachFollowUpOnce()
    {
        Fixture f;
        auto &n = f.notifier();
        f.source.change({Kind::None});
        QVERIFY(!n.isOnline());
        QCOMPARE(f.flushes + f.syncs, 0);
        f.source.change({Kind::Wifi});
        QVERIFY(n.isOnline());
        QTRY_COMPARE(f.flushes, 1);
        QTRY_COMPARE(f.syncs, 1);
        f.source.change({Kind::Wifi});     // identical: not even reported
        f.source.change({Kind::Ethernet}); // online to online: nothing to catch up
        QCoreApplication::processEvents();
        QCOMPARE(f.flushes, 1);
        QCOMPARE(f.syncs, 1);
    }

    void flappingStartsOnePairPerReturn()
    {
        Fixture f;
        auto &n = f.notifier();
        for (int i = 0; i < 3; ++i) {
            f.source.change({Kind::None});
            // An empty report counts as online, so each pass is one step from offline to online,
            // and three passes give three flushes and three syncs.
            f.source.change({});
        }
        QVERIFY(n.isOnline());
        QTRY_COMPARE(f.flushes, 3);
        QTRY_COMPARE(f.syncs, 3);
    }

    void failingFlushIsDroppedAndSyncStillRuns()
    {
        Fixture f;
        f.container.read(outboxFlushProvider).install([]() -> QCoro::Task<> {
            throw CorvessaException(QStringLiteral("outbox locked"));
            // Not reached, but it makes the lambda a coroutine: the exception is then stored in
            // the task instead of being thrown out of the call.
            co_return;
        });
        f.notifier();
        f.source.change({Kind::None});
        f.source.change({Kind::Mobile});
        QTRY_COMPARE(f.syncs, 1);
    }

    // Builds its own container because Fixture would install both handlers.
    void followUpsWithoutInstalledHandlersOnlyLog()
    {
        TestSandbox sandbox;
        FakeConnectivitySource source;
        ProviderContainer c;
        sandbox.install(c);
        c.overrideWithValue(connectivitySourceProvider, source);
        c.read(connectivityProvider);
        QTest::ignoreMessage(QtDebugMsg, "outbox flush: nothing installed yet");
        QTest::ignoreMessage(QtDebugMsg, "forced background sync: nothing installed yet");
        source.change({Kind::None});
        source.change({Kind::Wifi});
        QCoreApplication::processEvents();
    }

    void streamGivesPrimaryKinds()
    {
        Fixture f;
        QList<Kind> seen;
        QObject context;
        ConnectivityService::connectivityStream(f.source, &context, [&](Kind k) { seen << k; });
        f.source.change({Kind::Vpn, Kind::Wifi});
        // The repeated report adds nothing, so four changes yield three entries.
        f.source.change({Kind::Vpn, Kind::Wifi});
        f.source.change({Kind::None});
        f.source.change({Kind::Bluetooth});
        QCOMPARE(seen, (QList<Kind>{Kind::Wifi, Kind::None, Kind::Bluetooth}));
    }

    void systemSourceReportsWithoutABackend()
    {
        // On a machine without NetworkManager the interface fallback still answers.
        TestSandbox sandbox;
        SystemConnectivitySource system(sandbox.clock());
        const ConnectionReport report = await(system.checkConnectivity());
        QVERIFY(!report.isEmpty());
        // The kinds depend on the machine, so just the form is checked: None may stand alone, as
        // in {None}, but not next to another kind.
        QVERIFY(!report.contains(Kind::None) || report.size() == 1);
    }
};

CORVESSA_TEST(ConnectivityTest)
#include "tst_connectivity.moc"

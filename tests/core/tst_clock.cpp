/*
 * Checks timers and sleeps that run on a clock moved by hand, and the guarded start of coroutines.
 * Time passes only through advance, which fires whatever falls due on the way, so no test here
 * waits in real time. The timer handles belong to the caller, and a timer depends on its handle,
 * its context object and its clock; the tests take these away one at a time.
 */
#include "core/async/fake_clock.h"
#include "core/async/launch.h"
#include "test_registry.h"

#include <QTest>

class ClockTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firesInDeadlineOrderAndRepeats()
    {
        FakeClock clock;
        QObject context;
        QStringList fired;
        auto late = clock.singleShot(320, &context, [&] { fired << QStringLiteral("late"); });
        auto early = clock.singleShot(100, &context, [&] { fired << QStringLiteral("early"); });
        auto tick = clock.repeating(150, &context, [&] { fired << QStringLiteral("tick@") + QString::number(clock.nowMs() % 1000); });
        clock.advance(99);
        QVERIFY(fired.isEmpty());
        clock.advance(250); // now at +349
        // The clock went 99 + 250 = 349 ms, passing the deadlines 100, 150, 300 and 320. The tick
        // texts show that a callback sees its own deadline as the current time, not the end of the
        // advance.
        QCOMPARE(fired, QStringList({QStringLiteral("early"), QStringLiteral("tick@150"), QStringLiteral("tick@300"), QStringLiteral("late")}));
        QVERIFY(!late->isActive());
        QVERIFY(tick->isActive());
    }

    // A restarted timer counts its whole interval again from now, also once it has fired or was
    // stopped, and fires once per restart.
    void restartCountsAgainFromNow()
    {
        FakeClock clock;
        int count = 0;
        auto timer = clock.singleShot(100, this, [&] { ++count; });
        clock.advance(60);
        // Restarted at 60, the deadline moves from 100 to 160: nothing at 120, one shot at 160.
        timer->restart();
        clock.advance(60);
        QCOMPARE(count, 0);
        clock.advance(40);
        QCOMPARE(count, 1);
        QVERIFY(!timer->isActive());
        timer->restart();
        QVERIFY(timer->isActive());
        clock.advance(100);
        QCOMPARE(count, 2);
        timer->restart();
        timer->stop();
        clock.advance(200);
        QCOMPARE(count, 2);
        timer->restart();
        clock.advance(100);
        QCOMPARE(count, 3);
    }

    // Three ways to silence a timer: stopping it, destroying its context, and dropping its handle.
    void stoppedOrOrphanedTimersNeverFire()
    {
        FakeClock clock;
        int count = 0;
        auto stopped = clock.singleShot(10, this, [&] { ++count; });
        stopped->stop();
        std::unique_ptr<Clock::Timer> orphan; // outlives its context, which dies below
        {
            QObject context;
            orphan = clock.singleShot(10, &context, [&] { ++count; });
        }
        { auto dropped = clock.singleShot(10, this, [&] { ++count; }); }
        clock.advance(100);
        QCOMPARE(count, 0);
    }

    void timersMayOutliveTheirClock()
    {
        // A process-wide service keeps its timer until exit, long after the test's clock is gone.
        std::unique_ptr<Clock::Timer> survivor;
        {
            FakeClock clock;
            survivor = clock.repeating(10, this, [] {});
            QVERIFY(survivor->isActive());
        }
        // With the clock gone the timer counts as inactive, and stopping or deleting it must not
        // reach for the dead clock.
        QVERIFY(!survivor->isActive());
        survivor->stop();
        survivor.reset();
    }

    void sleepResumesOnVirtualTime()
    {
        FakeClock clock;
        bool done = false;
        // Clock and flag are parameters because captures would die with the temporary lambda while
        // the coroutine sleeps.
        launchGuarded([](Clock &clock, bool &flag) -> QCoro::Task<> {
            co_await clock.sleep(5000);
            flag = true;
        }(clock, done), QStringLiteral("sleep"));
        clock.advance(4999);
        QVERIFY(!done);
        clock.advance(1);
        QVERIFY(done);
    }

    void guardedLaunchSwallowsFailures()
    {
        // Announced beforehand, as the coroutine runs and fails during the launch itself. The
        // expected line is the label followed by the exception's text, and the test fails if it
        // does not appear.
        QTest::ignoreMessage(QtDebugMsg, "step: boom");
        launchGuarded([]() -> QCoro::Task<> {
            // The co_return below is never reached but makes the lambda a coroutine. Without it
            // the exception would escape before launchGuarded was even called.
            throw std::runtime_error("boom");
            co_return;
        }(), QStringLiteral("step"));
    }
};

CORVESSA_TEST(ClockTest)
#include "tst_clock.moc"

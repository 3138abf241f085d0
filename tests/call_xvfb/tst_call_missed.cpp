// A call nobody answers, between two copies of the built program: one person calls, the other's
// program rings, and the caller gives up. The ring screen goes from the other window within
// seconds, and the chat with the caller shows the missed call there: the card with its red
// missed-call arrow, the message the stand-in posts as "missed", and the message that started
// the call no longer offers "Join Call".
#include "call_journey.h"
#include "test_registry.h"

using namespace CallJourney;

class CallMissedTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void unansweredCallIsMissed_data()
    {
        QTest::addColumn<bool>("benCalls");
        QTest::addColumn<bool>("video");
        QTest::newRow("Ada voice-calls Ben") << false << false;
        QTest::newRow("Ben video-calls Ada") << true << true;
    }
    void unansweredCallIsMissed()
    {
        QFETCH(bool, benCalls);
        QFETCH(bool, video);
        const Side caller = benCalls ? Side::Ben : Side::Ada;
        const Side callee = otherSide(caller);
        TwoPrograms pair(QStringLiteral("fake"));
        QVERIFY2(pair.start(), pair.why().constData());
        // Nothing in the chat looks like a missed call before.
        QVERIFY(!patchOf(pair.grab(callee).copy(kIncomingCardArrows), kMissedRed, kMissedArrow, kMissedArrowTolerance));

        QVERIFY2(pair.call(caller, video), pair.why().constData());
        QVERIFY2(pair.hangUp(caller), pair.why().constData());
        // The callee's program stops ringing: the ring screen goes, told by the service.
        QVERIFY2(pair.leftCall(callee, kLeaveMs), pair.why().constData());
        QVERIFY2(pair.leftCall(caller, kStepMs), pair.why().constData());

        const QStringList messages = pair.callMessages();
        QCOMPARE(messages.size(), 2);
        const QString missed = video ? QStringLiteral("📞 Missed video call") : QStringLiteral("📞 Missed voice call");
        QVERIFY2(messages.constLast().endsWith(QStringLiteral(" missed: ") + missed), qPrintable(messages.join(u'\n')));
        // The callee's chat with the caller shows the missed call's card, and the message that
        // started the call no longer offers to join it.
        const bool shown = QTest::qWaitFor([&] { return patchOf(pair.grab(callee).copy(kIncomingCardArrows), kMissedRed, kMissedArrow, kMissedArrowTolerance).has_value(); }, kStepMs);
        const QImage missedCall = pair.grab(callee);
        saveScreenshot(missedCall, pair.shot(callee, "missed_call"));
        QVERIFY2(shown, pair.program(callee).log().right(kLogTail).constData());
        QVERIFY(!patchOf(missedCall.copy(kHistoryPane), kAccent, kJoinPill));
        for (const Side side : {Side::Ada, Side::Ben})
            QVERIFY2(pair.program(side).running(), pair.program(side).log().right(kLogTail).constData());
    }
};

CORVESSA_TEST(CallMissedTest)
#include "tst_call_missed.moc"

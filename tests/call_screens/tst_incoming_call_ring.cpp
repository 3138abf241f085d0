#include "call_screens_fixture.h"
#include "features/calls/incoming_call_ringer.h"
#include "test_registry.h"

#include <QAbstractButton>
#include <QJsonDocument>

namespace {

// Ada listening for calls as the program does after sign-in.
struct RingFixture : CallScreensFixture {
    RingFixture()
    {
        await(ringer().start(kMe));
        // The subscription is confirmed on the service's side, since an invite pushed before it
        // exists would have no subscriber. A timeout only logs a warning and the test carries on.
        if (!QTest::qWaitFor([this] { return realtime().subscriberCount(QStringLiteral("private-user.1")) == 1; }))
            qWarning("the user channel was never subscribed");
    }
    IncomingCallRinger &ringer() { return container.read(incomingCallRingerProvider); }
    // Chidi calls Ada through the stand-in; answers the session id once the ring screen is up.
    qint64 ringFromChidi(const QString &type = QStringLiteral("voice"))
    {
        control(QStringLiteral("call 3 ") + type);
        if (!QTest::qWaitFor([this] { return screen() && screen()->isAwaitingAccept(); }))
            qWarning("the ring screen never opened");
        // Without a screen the answer is 0, which the first test rejects with its session > 0
        // check.
        return screen() ? screen()->inputs().sessionId : 0;
    }
    [[nodiscard]] int openScreens() const { return int(RootNavigator::stack(&window).size()); }
};

} // namespace

// The ring of a call to the user: heard on the user's channel, one screen however many roads bring
// the invite, Accept joins the room, Decline and the caller's cancel close the ring.
class IncomingCallRingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void anInviteRingsOnceAndTellsTheCaller()
    {
        RingFixture f;
        const qint64 session = f.ringFromChidi(QStringLiteral("video"));
        QVERIFY(session > 0);
        LiveKitCallScreen *ring = f.screen();
        QCOMPARE(ring->inputs().peerName, QStringLiteral("Chidi Test"));
        QVERIFY(ring->inputs().isVideoCall);
        QCOMPARE(f.manager().state(), CallState::Ringing);
        const QString signalPath = QStringLiteral("/calls/%1/signal").arg(session);
        // The ringing signal is due at 450 ms: nothing may be sent at 449, and one more
        // millisecond releases it.
        f.sandbox.clock().advance(449);
        QVERIFY(f.requests("POST", signalPath).isEmpty());
        f.sandbox.clock().advance(1);
        QTRY_COMPARE(f.requests("POST", signalPath).size(), 1);
        // The payload is itself JSON text inside the JSON body, so it is searched as a string.
        QCOMPARE(QJsonDocument::fromJson(f.requests("POST", signalPath).first().body).object().value("payload").toString().contains(u"callee-ringing"), true);

        // The same invite again, as a chat message or a toast tap brings it: still one screen.
        await(f.ringer().handleInvite(QVariantMap{{"action", "invite"}, {"session_id", session}, {"caller", QVariantMap{{"id", 3}, {"name", "Chidi Test"}}}}));
        QCOMPARE(f.openScreens(), 1);
    }

    void acceptJoinsTheRoom()
    {
        RingFixture f;
        const qint64 session = f.ringFromChidi();
        LiveKitCallScreen *ring = f.screen();
        QTest::mouseClick(ring->ringButton(QStringLiteral("accept")), Qt::LeftButton);
        // The room is tested for null first because this condition is polled while the accept is
        // still under way.
        QTRY_VERIFY(ring->room() && ring->room()->state() == MediaRoomState::Connected);
        QVERIFY(!ring->isAwaitingAccept());
        QTRY_COMPARE(f.requests("POST", QStringLiteral("/calls/%1/join-call").arg(session)).size(), 1);
        QCOMPARE(f.hub.identities(ring->inputs().roomName), QStringList{QStringLiteral("1")});
        QCOMPARE(ring->statusText(), QStringLiteral("Waiting…"));
        // Joining the room is not enough to start the call's time: Ada, identity 1, waits alone
        // until the caller's identity 3 arrives, and the count then begins at 00:00.
        f.hub.join(ring->inputs().roomName, QStringLiteral("3"), QStringLiteral("Chidi Test"));
        QCOMPARE(f.manager().state(), CallState::Connected);
        QCOMPARE(ring->statusText(), QStringLiteral("00:00"));
    }

    void theRingCloses_data()
    {
        QTest::addColumn<QString>("how");
        // How many decline requests the service should receive: one for the button, none when the
        // caller cancels or the time runs out.
        QTest::addColumn<int>("declines");
        QTest::newRow("Decline") << QStringLiteral("decline") << 1;
        QTest::newRow("the caller cancels") << QStringLiteral("cancel") << 0;
        QTest::newRow("nobody answers for 60 s") << QStringLiteral("timeout") << 0;
    }
    void theRingCloses()
    {
        QFETCH(QString, how);
        QFETCH(int, declines);
        RingFixture f;
        const qint64 session = f.ringFromChidi();
        // The screen is deleted when it closes, so a QPointer, which then turns null, lets the
        // wait below detect that without a dangling pointer.
        QPointer<LiveKitCallScreen> ring(f.screen());
        if (how == u"decline")
            QTest::mouseClick(ring->ringButton(QStringLiteral("decline")), Qt::LeftButton);
        else if (how == u"cancel")
            f.control(QStringLiteral("cancel"));
        else
            f.sandbox.clock().advance(IncomingCallRinger::kUnansweredRingMs);
        QTRY_VERIFY(!ring);
        QTRY_COMPARE(f.manager().state(), CallState::Ended);
        QTRY_COMPARE(f.requests("POST", QStringLiteral("/calls/%1/decline").arg(session)).size(), declines);
        QVERIFY(!f.ringer().pendingSession());
    }

    void badInvitesDoNotRing_data()
    {
        QTest::addColumn<QVariantMap>("invite");
        const QVariantMap chidi{{"id", 3}, {"name", "Chidi Test"}};
        QTest::newRow("no session id") << QVariantMap{{"action", "invite"}, {"caller", chidi}};
        // Ada is user 1, so callee 2 is somebody else. Leaving callee_id out does not stop a ring,
        // as the last test shows.
        QTest::newRow("for another callee") << QVariantMap{{"action", "invite"}, {"session_id", 9001}, {"callee_id", 2}, {"caller", chidi}};
        QTest::newRow("from oneself") << QVariantMap{{"action", "invite"}, {"session_id", 9001}, {"caller", QVariantMap{{"id", 1}}}};
    }
    void badInvitesDoNotRing()
    {
        QFETCH(QVariantMap, invite);
        RingFixture f;
        await(f.ringer().handleInvite(invite));
        // Runs events already queued, so a screen opened from one of them would still be counted.
        QCoreApplication::processEvents();
        QCOMPARE(f.openScreens(), 0);
        QCOMPARE(f.manager().state(), CallState::Idle);
    }

    void aRingWithoutACallerIsUnknown()
    {
        RingFixture f;
        // The session id is text here, not a number, and still rings.
        await(f.ringer().handleInvite(QVariantMap{{"action", "invite"}, {"session_id", "9001"}}));
        QTRY_VERIFY(f.screen());
        QCOMPARE(f.screen()->inputs().peerName, QStringLiteral("Unknown"));
        saveScreenshot(&f.window, QStringLiteral("call_screen_ring"));
    }
};

CORVESSA_TEST(IncomingCallRingTest)

#include "tst_incoming_call_ring.moc"

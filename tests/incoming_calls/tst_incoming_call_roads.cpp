#include "call_screens_fixture.h"
#include "core/session/account_scope.h"
#include "features/calls/dismissed_dead_calls.h"
#include "features/calls/incoming_call_handler.h"
#include "features/calls/incoming_call_ringer.h"
#include "stand_waits.h"
#include "test_registry.h"

#include <QAbstractButton>
#include <QJsonDocument>

namespace {

constexpr qint64 kConversation = 11; // Ada's chat with Chidi

// Ada with the incoming-call roads bound as the program binds them after sign-in, but with the
// user's channels not yet heard: a test decides when the ringer starts.
struct RoadsFixture : CallScreensFixture {
    // Leaves the ringer unstarted: until startListening runs, only calls made directly on the
    // handler can bring an invite.
    RoadsFixture()
    {
        // The stand-in plays "the signed-in user" from the last token it saw.
        (void)await(repository().getPendingInvite());
        bindHandler();
    }
    IncomingCallRinger &ringer() { return container.read(incomingCallRingerProvider); }
    IncomingCallHandler &handler() { return container.read(incomingCallHandlerProvider); }
    // Joins the two halves: the handler recognises a signal or a tapped invite and passes it to
    // the ringer. The callbacks hold the ringer by reference as it was when bound, so binding is
    // repeated after the account has been closed.
    void bindHandler()
    {
        IncomingCallRinger &r = ringer();
        handler().initialize([]() -> QCoro::Task<> { co_return; }, [&r](QVariantMap signal) { return r.handleCallSignal(std::move(signal)); },
                             [&r](QVariantMap invite) { return r.handleTappedInvite(std::move(invite)); });
    }
    // Starts the ringer and waits for exactly one subscriber. A frame pushed before that would
    // have nobody to hear it, and a leftover second subscription would not pass as success.
    void startListening()
    {
        await(ringer().start(kMe));
        if (!QTest::qWaitFor([this] { return realtime().subscriberCount(QStringLiteral("private-user.1")) == 1; }, kSettleMs))
            qWarning("the user channel was never subscribed");
    }
    // Chidi calls Ada at the stand-in; the session's id.
    qint64 chidiCalls()
    {
        control(QStringLiteral("call 3"));
        // Zero means no open session was found, so a test that builds on the id can check for a
        // value above zero.
        return server.world().calls.newestOpenSessionOf(kMe).value_or(0);
    }
    // Counts screens on the navigator's stack, so a second ring shows up even when it hides the
    // first.
    [[nodiscard]] int openScreens() const { return int(RootNavigator::stack(&window).size()); }
    // Counts since the fixture was made, including what other steps asked; tests therefore compare
    // with a number taken beforehand.
    [[nodiscard]] int pendingInviteChecks() { return int(requests("GET", QStringLiteral("/calls/pending-invite")).size()); }

    // The roads an invite of `session` comes by, besides the pending-invite check at start.
    void bringByUserChannel(qint64 session)
    {
        // This road carries its fields at the top level, with the caller as a nested object.
        realtime().push(QStringLiteral("private-user.1"), QStringLiteral("CallInvite"),
                        QJsonObject{{"session_id", session}, {"type", "voice"}, {"callee_id", kMe}, {"caller", QJsonObject{{"id", kPeer}, {"name", "Chidi Test"}}}});
    }
    void bringByCallMessage(qint64 session)
    {
        // Here the call is described by the message's own status and caller_id; the caller's name
        // comes separately as the sender object.
        handler().handleInviteFromCallMessage(QJsonObject{{"status", "calling"}, {"session_id", session}, {"caller_id", kPeer}, {"type", "voice"}}, kConversation,
                                              std::nullopt, QJsonObject{{"id", kPeer}, {"name", "Chidi Test"}}, kMe);
    }
    void bringByConversation(const QJsonObject &payload)
    {
        // Wraps the event in "payload", the form the handler acts on; theEndOfACall shows that a
        // bare cancel changes nothing.
        await(handler().handleIncomingCallFromConversation(QJsonObject{{"payload", payload}}, kConversation));
    }
    void bringByToastTap(qint64 session)
    {
        // A toast carries the caller flat, as caller_id and caller_name. Awaiting the tap means
        // that its status request has been made by the time this returns.
        await(handler().handleNotificationTap(QVariantMap{{"type", "incoming_call"}, {"session_id", session}, {"caller_id", kPeer}, {"caller_name", "Chidi Test"}}));
    }
    static QJsonObject invitePayload(qint64 session)
    {
        return QJsonObject{{"action", "invite"}, {"session_id", session}, {"type", "voice"}, {"caller", QJsonObject{{"id", kPeer}, {"name", "Chidi Test"}}}};
    }
    // Lets what the roads started come back: every frame pushed so far is handled, then every
    // request made since is answered (the roads wait on the service, not on the clock).
    void settle()
    {
        // The order matters: handling a frame may start a request, so frames are drained first and
        // only then is the service expected to be idle.
        realtimeFence(realtime());
        ApiService &api = container.read(apiServiceProvider);
        QTRY_VERIFY_WITH_TIMEOUT(api.isSettled() && server.isIdle(), kSettleMs);
    }
};

} // namespace

// Every road an incoming call comes by: one ring however many bring it, the end of a ring and the
// echo of this device's own answer, the pending-invite check's pace, stale toasts and sign-out.
class IncomingCallRoadsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyRoadBringsOneRing_data()
    {
        QTest::addColumn<QString>("first");
        QTest::newRow("the user's channel first") << QStringLiteral("channel");
        QTest::newRow("a chat message first") << QStringLiteral("message");
        QTest::newRow("an open conversation first") << QStringLiteral("conversation");
        QTest::newRow("a tapped toast first") << QStringLiteral("toast");
    }
    void everyRoadBringsOneRing()
    {
        QFETCH(QString, first);
        RoadsFixture f;
        const qint64 session = f.chidiCalls();
        QVERIFY(session > 0);
        // Plays one road by name. The same function serves the first road and the later ones, so
        // each data row differs only in the order.
        const auto bring = [&](const QString &road) {
            if (road == u"channel") {
                // Listening has to begin before the push, and the check it makes is one more road
                // that could bring a second ring.
                f.startListening(); // also asks for the pending invite
                f.bringByUserChannel(session);
            } else if (road == u"message") {
                f.bringByCallMessage(session);
            } else if (road == u"conversation") {
                f.bringByConversation(RoadsFixture::invitePayload(session));
            } else {
                f.bringByToastTap(session);
            }
        };
        bring(first);
        QTRY_VERIFY(f.screen() && f.screen()->isAwaitingAccept());
        // The other three follow in this fixed order. With the toast first, the call then comes by
        // channel, message and conversation.
        for (const QString &road : QStringList{QStringLiteral("channel"), QStringLiteral("message"), QStringLiteral("conversation"), QStringLiteral("toast")})
            if (road != first)
                bring(road);
        f.settle();
        QCOMPARE(f.openScreens(), 1);
        QCOMPARE(f.screen()->inputs().sessionId, session);
        QCOMPARE(f.screen()->inputs().peerName, QStringLiteral("Chidi Test"));
        // Passing the delay lets the ringing notice go out. A second ring hidden from the screen
        // count would show here as a second POST.
        f.sandbox.clock().advance(IncomingCallRinger::kCalleeRingingDelayMs);
        f.settle();
        QCOMPARE(f.requests("POST", QStringLiteral("/calls/%1/signal").arg(session)).size(), 1);
    }

    // "closes" tells whether the running screen must go. Only a wrapped end of the same, still
    // unanswered session does that; after an answer here the same words are an echo.
    void theEndOfACall_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("wrapped");
        QTest::addColumn<bool>("sameSession");
        QTest::addColumn<bool>("closes");
        QTest::newRow("the caller cancels the ring") << false << "cancel" << true << true << true;
        QTest::newRow("another device of the user declines") << false << "declined" << true << true << true;
        QTest::newRow("the end of another session") << false << "cancel" << true << false << false;
        QTest::newRow("a cancel not wrapped in a payload") << false << "cancel" << false << true << false;
        QTest::newRow("the cancel echo of this device's answer") << true << "cancel" << true << true << false;
        QTest::newRow("the end echo of this device's answer") << true << "end" << true << true << false;
        QTest::newRow("the ended echo of this device's answer") << true << "ended" << true << true << false;
    }
    void theEndOfACall()
    {
        QFETCH(bool, answered);
        QFETCH(QString, action);
        QFETCH(bool, wrapped);
        QFETCH(bool, sameSession);
        QFETCH(bool, closes);
        RoadsFixture f;
        f.startListening();
        const qint64 session = f.chidiCalls();
        QTRY_VERIFY(f.screen() && f.screen()->isAwaitingAccept());
        // Turns null when the screen is deleted, which is how closing is observed without touching
        // a dead object.
        QPointer<LiveKitCallScreen> screen(f.screen());
        if (answered) {
            QTest::mouseClick(screen->ringButton(QStringLiteral("accept")), Qt::LeftButton);
            QTRY_VERIFY(screen->room() && screen->room()->state() == MediaRoomState::Connected);
        }
        // Adding 1000 gives an id other than the ringing one, so the event belongs to a different
        // session.
        const QJsonObject over{{"action", action}, {"session_id", sameSession ? session : session + 1000}};
        if (wrapped)
            f.bringByConversation(over);
        else
            await(f.handler().handleIncomingCallFromConversation(over, kConversation));
        if (closes) {
            QTRY_VERIFY(!screen);
            QCOMPARE(f.manager().state(), CallState::Ended);
            // The ringer must forget the session as well, not just close its screen.
            QVERIFY(!f.ringer().pendingSession());
        } else {
            // The handler has been awaited, so the screen is checked at once instead of waiting
            // for a change that should not come.
            QVERIFY(screen);
            QCOMPARE(screen->isAwaitingAccept(), !answered);
            // After the answer the room is connected while the manager still stands at Connecting;
            // the echo must leave it there.
            QCOMPARE(f.manager().state(), answered ? CallState::Connecting : CallState::Ringing);
        }
        // Nothing of it goes back to the service.
        QVERIFY(f.requests("POST", QStringLiteral("/calls/%1/decline").arg(session)).isEmpty());
        QVERIFY(f.requests("POST", QStringLiteral("/calls/%1/end").arg(session)).isEmpty());
    }

    void pendingInviteChecks_data()
    {
        QTest::addColumn<qint64>("afterMs");
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("forced");
        QTest::addColumn<int>("asks");
        // "asks" includes the check made at start, so 1 means that the later one was held back.
        // One millisecond below the interval is too early, the interval itself is enough.
        QTest::newRow("within 45 s of the check at start") << IncomingCallRinger::kInviteCheckIntervalMs - 1 << true << false << 1;
        QTest::newRow("45 s after it") << IncomingCallRinger::kInviteCheckIntervalMs << true << false << 2;
        QTest::newRow("forced within 45 s") << qint64(1'000) << true << true << 2;
        QTest::newRow("offline 45 s after it") << IncomingCallRinger::kInviteCheckIntervalMs << false << false << 1;
    }
    void pendingInviteChecks()
    {
        QFETCH(qint64, afterMs);
        QFETCH(bool, online);
        QFETCH(bool, forced);
        QFETCH(int, asks);
        RoadsFixture f;
        ConnectivityNotifier &connectivity = f.container.read(connectivityProvider);
        // A check made offline sends no request, so the device must be online before the first one
        // is counted.
        QTRY_VERIFY(connectivity.isOnline());
        // Taken after the constructor has asked for the pending invite, so that request stays out
        // of the count.
        const int before = f.pendingInviteChecks();
        f.startListening(); // the check at start is always made
        f.settle();
        QCOMPARE(f.pendingInviteChecks(), before + 1);
        if (!online) {
            f.network.change({ConnectionKind::None});
            QTRY_VERIFY(!connectivity.isOnline());
        }
        f.sandbox.clock().advance(afterMs);
        await(f.ringer().fetchPendingInvite(forced));
        QCOMPARE(f.pendingInviteChecks(), before + asks);
        if (!online) {
            // Offline moved nothing: the first check back online asks.
            f.network.change({ConnectionKind::Wifi});
            QTRY_VERIFY(connectivity.isOnline());
            // Not forced, yet it asks: had the offline attempt counted as a check, this one would
            // fall within the interval and be held back.
            await(f.ringer().fetchPendingInvite());
            QCOMPARE(f.pendingInviteChecks(), before + asks + 1);
        }
    }

    // The call is placed before anybody listens on the user's channel, so it is the check at start
    // that has to find it, with the caller's name.
    void aCallPlacedWhileAwayRingsAtStart()
    {
        RoadsFixture f;
        const qint64 session = f.chidiCalls();
        f.startListening();
        QTRY_VERIFY(f.screen() && f.screen()->isAwaitingAccept());
        QCOMPARE(f.screen()->inputs().sessionId, session);
        QCOMPARE(f.screen()->inputs().peerName, QStringLiteral("Chidi Test"));
    }

    // A call answered or declined here is over for this device, however the answer went: the
    // service may go on offering its invite (the join never reached it, or the decline did not),
    // and the next check, also after a restart, rings nothing.
    void aCallLeftHereNeverRingsAgain_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("answered, the microphone failing as the room connects") << QStringLiteral("microphone");
        QTest::newRow("declined, the service not hearing it") << QStringLiteral("decline");
    }
    void aCallLeftHereNeverRingsAgain()
    {
        QFETCH(QString, how);
        RoadsFixture f;
        f.startListening();
        const qint64 session = f.chidiCalls();
        QTRY_VERIFY(f.screen() && f.screen()->isAwaitingAccept());
        QPointer<LiveKitCallScreen> screen(f.screen());
        if (how == u"microphone") {
            // Set while the call rings, so the failure strikes during the answer and not before
            // the ring.
            f.hub.failDevice(MediaTrackSource::Microphone, QStringLiteral("The microphone could not be opened"));
            QTest::mouseClick(screen->ringButton(QStringLiteral("accept")), Qt::LeftButton);
            QTRY_COMPARE(screen->statusText(), QStringLiteral("Connection failed"));
            // The user goes back from the failed call: nothing reaches the service.
            screen->dismiss();
        } else {
            // The decline reaches the service and is refused with 500; the screen must close all
            // the same.
            f.server.failWith("POST", "/api/v1/calls/{id}/decline", 500);
            QTest::mouseClick(screen->ringButton(QStringLiteral("decline")), Qt::LeftButton);
            QTRY_COMPARE(f.requests("POST", QStringLiteral("/calls/%1/decline").arg(session)).size(), 1);
        }
        QTRY_VERIFY(!screen);
        QTRY_COMPARE(f.manager().state(), CallState::Ended);
        // The premise of the test: the service still holds the session open. Were it closed, a
        // silent next check would prove nothing.
        QCOMPARE(f.server.world().calls.newestOpenSessionOf(CallsFixture::kMe).value_or(0), session);

        const int checks = f.pendingInviteChecks();
        // A full interval has to pass, or the unforced check would be held back and the silence
        // would come from the pacing.
        f.sandbox.clock().advance(IncomingCallRinger::kInviteCheckIntervalMs);
        await(f.ringer().fetchPendingInvite());
        f.settle();
        // Proves that the service was really asked again, so that the missing ring is the device's
        // own decision.
        QCOMPARE(f.pendingInviteChecks(), checks + 1);
        QCOMPARE(f.openScreens(), 0);
        QCOMPARE(f.manager().state(), CallState::Ended);
        QVERIFY(!f.ringer().pendingSession());
        // The next run of the program reads the same memory.
        QVERIFY(DismissedDeadCalls(f.sandbox.prefs(), QStringLiteral("https://corvessa.com")).isRingOver(session));
    }

    // The ringer is never started in this test, so neither the user's channel nor the check at
    // start can ring in the toast's place.
    void aTappedToast_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<bool>("rings");
        QTest::newRow("of a call still ringing") << QStringLiteral("ringing") << true;
        QTest::newRow("of a call the caller gave up") << QStringLiteral("cancelled") << false;
        QTest::newRow("of a session the service does not know") << QStringLiteral("unknown") << false;
    }
    void aTappedToast()
    {
        QFETCH(QString, call);
        QFETCH(bool, rings);
        RoadsFixture f;
        // An id for the row in which no call is placed; the other rows replace it with the session
        // of a real call.
        qint64 session = 987'654;
        if (call != u"unknown")
            session = f.chidiCalls();
        if (call == u"cancelled")
            f.control(QStringLiteral("cancel"));
        f.bringByToastTap(session);
        // A tapped toast may be old, so the service is asked once for the call's status before
        // anything rings.
        QCOMPARE(f.requests("GET", QStringLiteral("/calls/%1/status").arg(session)).size(), 1);
        if (!rings) {
            f.settle();
            QCOMPARE(f.openScreens(), 0);
            // Idle and not Ended: the manager never took up the call, rather than taking it and
            // dropping it.
            QCOMPARE(f.manager().state(), CallState::Idle);
            return;
        }
        QTRY_VERIFY(f.screen() && f.screen()->isAwaitingAccept());
        // A ring nobody answers does not ring on.
        QPointer<LiveKitCallScreen> ring(f.screen());
        // Checks both sides of the limit: one millisecond short of it the ring is still there, and
        // the next one ends it.
        f.sandbox.clock().advance(IncomingCallRinger::kUnansweredRingMs - 1);
        QVERIFY(ring);
        f.sandbox.clock().advance(1);
        QTRY_VERIFY(!ring);
        QCOMPARE(f.manager().state(), CallState::Ended);
    }

    // Goes through ring, cancel, sign-out and sign-in in one fixture, so state left from the first
    // session would disturb the second.
    void signingOutAndInAgainRings()
    {
        RoadsFixture f;
        f.startListening();
        f.chidiCalls();
        QTRY_VERIFY(f.screen() && f.screen()->isAwaitingAccept());
        QPointer<LiveKitCallScreen> ring(f.screen());
        f.control(QStringLiteral("cancel"));
        QTRY_VERIFY(!ring);

        // Sign-out closes the account and drops the realtime link with its channels.
        await(f.container.read(accountScopeProvider).closeAccount(QString()));
        await(f.container.read(pusherServiceProvider).disconnect());
        // nextId minus one is the id handed out last, that of the cancelled call. Its toast is
        // tapped after sign-out and must open nothing.
        f.bringByToastTap(f.server.world().calls.nextId - 1);
        QCOMPARE(f.openScreens(), 0);

        // Signing in again as the same user binds everything anew.
        f.bindHandler();
        // Waits for one subscriber again, which takes a fresh subscription now that the old link
        // is gone.
        f.startListening();
        // A new session with its own id; the comparison below makes sure that this one rings and
        // not the cancelled one.
        const qint64 session = f.chidiCalls();
        QTRY_VERIFY(f.screen() && f.screen()->isAwaitingAccept());
        QCOMPARE(f.screen()->inputs().sessionId, session);
    }
};

CORVESSA_TEST(IncomingCallRoadsTest)

#include "tst_incoming_call_roads.moc"

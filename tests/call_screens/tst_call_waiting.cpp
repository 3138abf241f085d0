#include "call_screens_fixture.h"
#include "log_capture.h"
#include "test_registry.h"
#include "theme_rows.h"

#include "features/calls/incoming_call_ringer.h"
#include "features/calls/ui/call_waiting_dialog.h"
#include "widgets/centred_modal.h"

#include <QLabel>
#include <QPushButton>

namespace {

// Ada in a call with Chidi (or in a group call with others), listening for more calls.
struct WaitingFixture : CallScreensFixture {
    WaitingFixture()
    {
        await(ringer().start(kMe));
        if (!QTest::qWaitFor([this] { return realtime().subscriberCount(QStringLiteral("private-user.1")) == 1; }))
            qWarning("the user channel was never subscribed");
    }
    IncomingCallRinger &ringer() { return container.read(incomingCallRingerProvider); }
    qint64 inCall(std::optional<qint64> groupId = std::nullopt)
    {
        room = callFromChat(false, groupId);
        peerAnswers(room);
        if (groupId)
            hub.join(room, QStringLiteral("4"), QStringLiteral("Guest"));
        return manager().currentSession()->id;
    }
    // Ben calls through the stand-in; answers the waiting session.
    qint64 benCalls()
    {
        control(QStringLiteral("call 2"));
        if (!QTest::qWaitFor([this] { return dialog() != nullptr; }))
            qWarning("no call-waiting dialog");
        return ringer().waitingSession() ? ringer().waitingSession()->id : 0;
    }
    // A waiting invite brought straight to the handler, as any road brings one.
    qint64 inviteWhileBusy(std::optional<qint64> groupId)
    {
        const qint64 session = freshId();
        QVariantMap invite{{"action", "invite"}, {"session_id", session}, {"type", "video"}, {"caller", QVariantMap{{"id", 2}, {"name", "Ben Sample"}}}};
        if (groupId)
            invite.insert(QStringLiteral("group_id"), *groupId);
        await(ringer().handleInvite(invite));
        return session;
    }
    [[nodiscard]] CallWaitingDialog *dialog() const
    {
        for (NavigatorSurface *surface : RootNavigator::stack(&window))
            if (auto *modal = qobject_cast<CentredModal *>(surface); modal && !modal->isClosed())
                if (auto *found = modal->findChild<CallWaitingDialog *>())
                    return found;
        return nullptr;
    }
    QString room;
};

} // namespace

// A call to a user who is in a call waits in a dialog: declined by hand or after 45 s, answered
// by hanging up the current call, or gone when its caller gives up.
class CallWaitingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aCallDuringACallWaitsInADialog()
    {
        WaitingFixture f;
        f.inCall();
        const qint64 waiting = f.benCalls();
        QVERIFY(waiting > 0);
        CallWaitingDialog *dialog = f.dialog();
        QCOMPARE(dialog->inputs().callerName, QStringLiteral("Ben Sample"));
        QCOMPARE(dialog->kindText(), QStringLiteral("Voice call"));
        QCOMPARE(CallWaitingDialog::initial(dialog->inputs().callerName), QStringLiteral("B"));
        // The current call is not disturbed: no ring, no second screen.
        QCOMPARE(f.manager().state(), CallState::Connected);
        QVERIFY(!f.ringer().ringScreen());
    }

    void theInitialIsAWholeCharacter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::newRow("latin") << QStringLiteral("ben") << QStringLiteral("B");
        QTest::newRow("cyrillic") << QStringLiteral("дмитрий") << QStringLiteral("Д");
        QTest::newRow("an emoji first") << QStringLiteral("😀 Joy") << QStringLiteral("😀");
        QTest::newRow("a flag first") << QStringLiteral("🇬🇭 Kofi") << QStringLiteral("🇬🇭");
        QTest::newRow("empty") << QString() << QStringLiteral("?");
    }
    void theInitialIsAWholeCharacter()
    {
        QFETCH(QString, name);
        QFETCH(QString, initial);
        QCOMPARE(CallWaitingDialog::initial(name), initial);
    }

    // Declined by hand or after 45 s: a one-to-one waiting call is declined at the service, a
    // group one only let go; the current call goes on either way.
    void aWaitingCallIsDeclined_data()
    {
        QTest::addColumn<bool>("byHand");
        QTest::addColumn<bool>("group");
        QTest::newRow("Decline") << true << false;
        QTest::newRow("45 s without a choice") << false << false;
        QTest::newRow("a group call after 45 s: only let go") << false << true;
    }
    void aWaitingCallIsDeclined()
    {
        QFETCH(bool, byHand);
        QFETCH(bool, group);
        WaitingFixture f;
        f.inCall();
        LogCapture log;
        const qint64 waiting = group ? f.inviteWhileBusy(31) : f.benCalls();
        QVERIFY(f.dialog());
        if (byHand) {
            QTest::mouseClick(f.dialog()->declineButton(), Qt::LeftButton);
        } else {
            f.sandbox.clock().advance(IncomingCallRinger::kWaitingCallMs - 1);
            QVERIFY(f.dialog());
            f.sandbox.clock().advance(1);
        }
        QTRY_VERIFY(!f.dialog());
        QVERIFY(!f.ringer().waitingSession());
        if (group) {
            QVERIFY(log.mentions(QStringLiteral("📞 Dismissed group call invite %1 locally (no server decline)").arg(waiting)));
            QTest::qWait(50);
            QVERIFY(f.requests("POST", QStringLiteral("/calls/%1/decline").arg(waiting)).isEmpty());
        } else {
            QTRY_COMPARE(f.requests("POST", QStringLiteral("/calls/%1/decline").arg(waiting)).size(), 1);
        }
        QCOMPARE(f.manager().state(), CallState::Connected);
        QVERIFY(f.screen());
    }

    // A refused decline is kept, so the caller does not ring on: it goes out again later.
    void aFailedDeclineIsKeptForRetry()
    {
        WaitingFixture f;
        f.inCall();
        const qint64 waiting = f.benCalls();
        f.server.failWith("POST", "/api/v1/calls/{id}/decline", 503);
        QTest::mouseClick(f.dialog()->declineButton(), Qt::LeftButton);
        QTRY_COMPARE(f.requests("POST", QStringLiteral("/calls/%1/decline").arg(waiting)).size(), 1);
        f.server.clearOverrides();
        await(f.manager().retryPendingDeclineCalls());
        QCOMPARE(f.requests("POST", QStringLiteral("/calls/%1/decline").arg(waiting)).size(), 2);
    }

    // "End & Answer" hangs up the current call as its red button would, then answers the waiting
    // call in a new screen pushed over the page that was there.
    void endAndAnswerHangsUpThenAnswers_data()
    {
        QTest::addColumn<bool>("group");
        QTest::addColumn<QString>("hangUp");
        QTest::newRow("one to one: ended") << false << QStringLiteral("end");
        QTest::newRow("a group call others are in: left") << true << QStringLiteral("leave");
    }
    void endAndAnswerHangsUpThenAnswers()
    {
        QFETCH(bool, group);
        QFETCH(QString, hangUp);
        WaitingFixture f;
        // A page of the program under the call.
        auto *page = new QLabel(QStringLiteral("a page"));
        QPointer<CentredModal> under = CentredModal::open(&f.window, page);
        const qint64 current = f.inCall(group ? std::optional<qint64>(31) : std::nullopt);
        QPointer<LiveKitCallScreen> first(f.screen());
        const qint64 waiting = group ? f.inviteWhileBusy(std::nullopt) : f.benCalls();
        QTest::mouseClick(f.dialog()->answerButton(), Qt::LeftButton);
        QTRY_VERIFY(!first);
        QTRY_COMPARE(f.requests("POST", QStringLiteral("/calls/%1/%2").arg(current).arg(hangUp)).size(), 1);
        QCOMPARE(f.requests("POST", QStringLiteral("/calls/%1/%2").arg(current).arg(hangUp == u"end" ? QStringLiteral("leave") : QStringLiteral("end"))).size(), 0);
        f.sandbox.clock().advance(IncomingCallRinger::kAnswerWaitingAfterMs);
        QTRY_VERIFY(f.screen() && f.screen()->inputs().sessionId == waiting);
        QCOMPARE(f.manager().currentSession()->id, waiting);
        QVERIFY(f.manager().state() == CallState::Connecting || f.manager().state() == CallState::Connected);
        QVERIFY(!f.screen()->isAwaitingAccept());
        QVERIFY(under && !under->isClosed());
    }

    void theWaitingCallerGivesUp()
    {
        WaitingFixture f;
        f.inCall();
        const qint64 waiting = f.benCalls();
        f.control(QStringLiteral("cancel"));
        QTRY_VERIFY(!f.dialog());
        QVERIFY(!f.ringer().waitingSession());
        f.sandbox.clock().advance(IncomingCallRinger::kWaitingCallMs);
        QTest::qWait(50);
        QVERIFY(f.requests("POST", QStringLiteral("/calls/%1/decline").arg(waiting)).isEmpty());
        QCOMPARE(f.manager().state(), CallState::Connected);
    }

    void theDialogLooksRight_data() { addThemeRows(); }
    void theDialogLooksRight()
    {
        const ThemeRow theme = useThemeRow();
        WaitingFixture f;
        f.inCall();
        f.benCalls();
        QVERIFY(f.dialog());
        saveScreenshot(&f.window, theme.picture(QStringLiteral("call_waiting_dialog")));
    }
};

CORVESSA_TEST(CallWaitingTest)

#include "tst_call_waiting.moc"

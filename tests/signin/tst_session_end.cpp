// The session's end and the next sign-in, through the program's own wiring (root view, router,
// hooks, realtime link, store) against the stand-in: what the user sees when the service refuses
// the token, and that the account signed in next gets its chats and only its own channels.
#include "core/session/account_scope.h"
#include "program_fixture.h"
#include "test_registry.h"
#include "widgets/centred_modal.h"

#include <QSignalSpy>

class SessionEndTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The service forgets the session while the program runs: every request in flight is refused,
    // the session ends once, the sign-in screen says why, and a QR sign-in as someone else closes
    // its dialog, shows that user's chats and listens on that user's channel only.
    void refusedTokenEndsTheSessionOnceAndQrSignsInAnotherUser()
    {
        ProgramFixture f;
        f.storeSession(1, f.server.world().issueToken(1));
        f.start();
        QTRY_VERIFY(f.showsChatRows());
        QTRY_COMPARE(f.subscribers(1), 1);
        QSignalSpy closed(&f.container.read(accountScopeProvider), &AccountScope::accountClosed);

        f.control({QStringLiteral("revoke-sessions")});
        f.app->onWindowFocus(); // the focus refresh sends several requests at once
        QTRY_VERIFY(f.showsSessionEnded());
        QVERIFY(!f.sandbox.secrets().values().contains(SessionKeys::authToken));
        QCOMPARE(f.sandbox.prefs().getInt(SessionKeys::userId), std::optional<qint64>());
        QTRY_COMPARE(f.subscribers(1), 0);
        // The other refused answers come in meanwhile; none ends the session a second time.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(closed.size(), 1);
        saveScreenshot(&f.window, QStringLiteral("session_ended_sign_in"));

        PhoneLoginScreen *login = f.page<PhoneLoginScreen>();
        login->showQrLogin();
        QPointer<CentredModal> dialog = login->qrDialog();
        QVERIFY(dialog);
        QTRY_COMPARE(f.server.world().qrSessions().size(), 1);
        f.control({QStringLiteral("approve-qr"), QStringLiteral("2")});
        // The panel polls every 2 s of the program's clock.
        for (int i = 0; i < 50 && dialog && !dialog->isClosed(); ++i) {
            f.sandbox.clock().advance(2000);
            QTest::qWait(20);
        }
        QTRY_VERIFY(!dialog || dialog->isClosed());
        QTRY_VERIFY(f.showsChatRows());
        QCOMPARE(f.sandbox.prefs().getInt(SessionKeys::userId), std::optional<qint64>(2));
        QTRY_COMPARE(f.subscribers(2), 1);
        QCOMPARE(f.subscribers(1), 0);
    }

    // A start whose stored token the service refuses: the sign-in screen with the line, and the
    // next sign-in fills the chat list although the first list loads were cut off by the sign-out.
    void refusedStoredTokenAtStartThenSignInShowsTheChats()
    {
        ProgramFixture f;
        f.storeSession(1, QStringLiteral("token-the-service-forgot"));
        // The lists answer after the profile check has ended the session.
        f.server.delay(QStringLiteral("GET"), QStringLiteral("/api/v1/conversations"), 400);
        f.server.delay(QStringLiteral("GET"), QStringLiteral("/api/v1/groups"), 400);
        f.start();
        QTRY_VERIFY(f.showsSessionEnded());
        QTest::qWait(600); // the cut-off list loads end
        f.server.clearOverrides();

        f.signInByPhone(kAdaPhone);
        QTRY_VERIFY(f.showsChatRows());
        QVERIFY(!f.page<PhoneLoginScreen>());
        QTRY_COMPARE(f.subscribers(1), 1);
    }
};

CORVESSA_TEST(SessionEndTest)
#include "tst_session_end.moc"

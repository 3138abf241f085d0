// The session's end and the next sign-in, through the program's own wiring (root view, router,
// hooks, realtime link, store) against the stand-in: what the user sees when the service refuses
// the token, and that the account signed in next gets its chats and only its own channels.
#include "app/app_composition.h"
#include "app/my_app.h"
#include "app/root_window.h"
#include "core/database/app_database.h"
#include "core/database/database_providers.h"
#include "core/prefs/preferences.h"
#include "core/providers/core_providers.h"
#include "core/session/account_scope.h"
#include "core/session/session_keys.h"
#include "features/auth/auth_notifier.h"
#include "features/auth/ui/otp_verify_screen.h"
#include "features/auth/ui/phone_login_screen.h"
#include "features/chats/ui/chat_list_model.h"
#include "features/notifications/notification_providers.h"
#include "platform/connectivity/connectivity_source.h"
#include "platform/connectivity/fake_connectivity_source.h"
#include "platform/fake_taskbar_overlay.h"
#include "platform/fake_tray_icon.h"
#include "platform/fake_window_control.h"
#include "platform/notifications/fake_desktop_notifier.h"
#include "realtime/pusher_service.h"
#include "realtime_server.h"
#include "services/shell_providers.h"
#include "shell/chat_list_sidebar.h"
#include "stand_control.h"
#include "stand_server.h"
#include "test_registry.h"
#include "test_support.h"
#include "widgets/centred_modal.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

const QString kAdaPhone = QStringLiteral("0241234567");
const QString kSessionEndedLine = QStringLiteral("Your session has ended. Please sign in again.");

// The running program over the stand-in, in an offscreen window, with the desktop's own pieces
// (tray, taskbar, window manager, notifications, network) faked.
struct ProgramFixture {
    StandServer server;
    TestSandbox sandbox;
    ProviderContainer container;
    RootWindow window{QColor(0xFFECE5DD)};
    std::unique_ptr<MyApp> app;

    ProgramFixture()
    {
        MyApp::resetProcessFlags();
        server.start();
        sandbox.env().loadFromText(server.envFileText());
        sandbox.install(container);
        container.overrideWith(appDatabaseProvider, [this](ProviderContainer &c) {
            return std::make_unique<AppDatabase>(c.read(preferencesProvider), sandbox.path(QStringLiteral("db")));
        });
        container.overrideWith(windowControlProvider, [](ProviderContainer &) { return std::make_unique<FakeWindowControl>(); });
        container.overrideWith(trayIconProvider, [](ProviderContainer &) { return std::make_unique<FakeTrayIcon>(); });
        container.overrideWith(taskbarOverlayProvider, [](ProviderContainer &) { return std::make_unique<FakeTaskbarOverlay>(); });
        container.overrideWith(desktopNotifierProvider,
                               [](ProviderContainer &) -> std::unique_ptr<DesktopNotifier> { return std::make_unique<FakeDesktopNotifier>(); });
        container.overrideWith(connectivitySourceProvider,
                               [](ProviderContainer &) -> std::unique_ptr<ConnectivitySource> { return std::make_unique<FakeConnectivitySource>(); });
        AppComposition::installHooks(container);
        window.resize(1100, 720);
    }
    ~ProgramFixture()
    {
        // Channel authorisations still under way come back first, so no request outlives its link.
        QTest::qWait(300);
        app.reset();
        await(container.read(pusherServiceProvider).disconnect());
    }

    // The state a previous run left: a token, the user's id and phone.
    void storeSession(qint64 userId, const QString &token)
    {
        await(sandbox.secrets().write(SessionKeys::authToken, token));
        sandbox.prefs().setInt(SessionKeys::userId, userId);
        sandbox.prefs().setString(SessionKeys::userPhone, server.world().userById(userId)->phone);
    }
    void start()
    {
        app = std::make_unique<MyApp>(container, window, AppComposition::shellHooks(container));
        app->initState();
        app->build();
        window.show();
    }

    template <typename Page>
    Page *page() const
    {
        return qobject_cast<Page *>(window.page());
    }
    // The chat list shows rows (not the skeleton, not a message).
    [[nodiscard]] bool showsChatRows() const
    {
        const ChatListSidebar *sidebar = window.findChild<ChatListSidebar *>();
        return sidebar && sidebar->listArea() == ChatListSidebar::ListArea::list && sidebar->model()->rowCount() > 0;
    }
    [[nodiscard]] bool showsSessionEnded() const
    {
        const PhoneLoginScreen *login = page<PhoneLoginScreen>();
        return login && login->sessionNotice()->isVisibleTo(login) && login->sessionNotice()->text() == kSessionEndedLine;
    }
    void control(const QStringList &words) { QVERIFY(StandControlCommand::runWords(server, words).ok); }
    [[nodiscard]] int subscribers(qint64 userId) { return StandRealtime::of(server).subscriberCount(QStringLiteral("private-user.%1").arg(userId)); }

    // Types the number and the code on the sign-in screens, as a user does.
    void signInByPhone(const QString &phone)
    {
        PhoneLoginScreen *login = page<PhoneLoginScreen>();
        QVERIFY(login);
        QTest::keyClicks(login->phoneField(), phone);
        QTest::keyClick(login->phoneField(), Qt::Key_Return);
        QTRY_VERIFY(page<OtpVerifyScreen>());
        page<OtpVerifyScreen>()->handlePaste(server.world().demoCode());
        page<OtpVerifyScreen>()->verify();
    }
};

} // namespace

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

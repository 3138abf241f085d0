#include "app/my_app.h"
#include "app/root_window.h"
#include "app/router/app_routes.h"
#include "core/async/exceptions.h"
#include "core/theme/theme_mode_notifier.h"
#include "features/notifications/notification_providers.h"
#include "features/notifications/notification_window_probe.h"
#include "services/sidebar_unread_total.h"
#include "log_capture.h"
#include "shell_fixture.h"
#include "test_support.h"
#include "theme_rows.h"
#include "test_registry.h"
#include "widgets/desktop_window_title_bar.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Records what the root view started, in order, and lets a test make steps fail.
struct Recorder {
    QStringList calls;
    bool connected = true;
    bool signedIn = true;
    StateCell<bool> session{true}; // a session exists (signed in, or a saved one being read back)
    bool failNotifications = false;
    bool failLeave = false;

    ShellHooks hooks()
    {
        ShellHooks h;
        h.ensureNotificationsReady = [this]() -> QCoro::Task<> {
            calls << QStringLiteral("notifications");
            if (failNotifications)
                throw CorvessaException(QStringLiteral("no notification server"));
            co_return;
        };
        h.checkAuthStatus = [this]() -> QCoro::Task<> {
            calls << QStringLiteral("checkAuth");
            co_return;
        };
        h.isRealtimeConnected = [this] { return connected; };
        h.isSignedIn = [this] { return signedIn; };
        h.hasSession = [this] { return session.value(); };
        h.watchSignIn = [this](QObject *context, std::function<void()> changed) {
            return QObject::connect(&session, &StateCellBase::changed, context, std::move(changed));
        };
        h.resetReconnectPolicyAndConnect = [this] { calls << QStringLiteral("reconnect"); };
        h.initializeInboxRealtimeSync = [this](bool force) -> QCoro::Task<> {
            calls << (force ? QStringLiteral("inbox(force)") : QStringLiteral("inbox"));
            co_return;
        };
        h.initializeStatusRealtimeSync = [this]() -> QCoro::Task<> {
            calls << QStringLiteral("status");
            throw CorvessaException(QStringLiteral("offline")); // must stay silent
            co_return;
        };
        h.startBackgroundSyncWorker = [this] { calls << QStringLiteral("worker"); };
        h.triggerBackgroundSync = [this](bool force) -> QCoro::Task<> {
            calls << (force ? QStringLiteral("sync(force)") : QStringLiteral("sync"));
            co_return;
        };
        h.handleAppResumed = [this]() -> QCoro::Task<> {
            calls << QStringLiteral("resumed");
            co_return;
        };
        h.retryPendingEndCalls = [this]() -> QCoro::Task<> {
            calls << QStringLiteral("end");
            co_return;
        };
        h.retryPendingLeaveCalls = [this]() -> QCoro::Task<> {
            calls << QStringLiteral("leave");
            if (failLeave)
                throw CorvessaException(QStringLiteral("offline"));
            co_return;
        };
        h.retryPendingDeclineCalls = [this]() -> QCoro::Task<> {
            calls << QStringLiteral("decline");
            co_return;
        };
        return h;
    }
};

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

class RootViewTest : public QObject {
    Q_OBJECT

    // One root view over fakes; `start` runs initState and build.
    struct Shell {
        ShellFixture f;
        Recorder r;
        RootWindow window{QColor(0xFFECE5DD)};
        std::unique_ptr<MyApp> app;

        explicit Shell(bool trayAvailable = true) : f(trayAvailable) {}
        void start()
        {
            app = std::make_unique<MyApp>(f.container, window, r.hooks());
            app->initState();
            app->build();
        }
        // Shows the window and waits for its first frame, which the tray, the badge and the
        // notification server follow.
        void paintFirstFrame()
        {
            QSignalSpy painted(&window, &RootWindow::firstFramePainted);
            window.show();
            QVERIFY(painted.wait());
        }
    };

private Q_SLOTS:
    void init() { MyApp::resetProcessFlags(); }

    void startOrderAndBadgeLoop()
    {
        Shell s;
        s.start();
        settle();
        // Only the login check, which picks the first screen, runs before the first frame.
        QCOMPARE(s.r.calls, QStringList({"checkAuth"}));
        QVERIFY(!s.f.tray->created);
        QCOMPARE(s.f.tray->toolTipUpdates, 0);
        s.paintFirstFrame();
        QVERIFY(s.f.tray->created);
        settle();
        QCOMPARE(s.r.calls, QStringList({"checkAuth", "notifications", "worker"}));
        QCOMPARE(s.f.tray->toolTipUpdates, 1); // the first badge update
        s.f.sandbox.clock().advance(MyApp::kBadgePeriodMs - 1);
        QCOMPARE(s.f.tray->toolTipUpdates, 1);
        s.f.sandbox.clock().advance(1);
        QCOMPARE(s.f.tray->toolTipUpdates, 2);
        s.f.sandbox.clock().advance(MyApp::kBadgePeriodMs);
        QCOMPARE(s.f.tray->toolTipUpdates, 3);

        s.app->dispose(); // the loops end at their next pass
        s.f.sandbox.clock().advance(2 * MyApp::kHealthPeriodMs);
        QCOMPARE(s.f.tray->toolTipUpdates, 3);
    }

    void unreadTotalChangeUpdatesTheBadgeAtOnce()
    {
        Shell s;
        s.start();
        s.paintFirstFrame();
        settle();
        const int before = s.f.tray->toolTipUpdates;
        s.f.container.read(sidebarUnreadTotalProvider).set(5);
        QTRY_COMPARE(s.f.overlay->count, std::optional<int>(5));
        QCOMPARE(s.f.tray->toolTipUpdates, before + 1);
        s.f.container.read(sidebarUnreadTotalProvider).set(5); // same total: no update
        settle();
        QCOMPARE(s.f.tray->toolTipUpdates, before + 1);
    }

    // A signed-out start has no account: the badge (and the chat lists behind its total), the
    // notification server and the background sync wait for a sign-in, and then start once.
    void accountServicesWaitForASession()
    {
        Shell s;
        s.r.signedIn = false;
        s.r.session.set(false);
        s.start();
        s.paintFirstFrame();
        settle();
        QVERIFY(s.f.tray->created); // the tray belongs to the program, not to an account
        s.f.sandbox.clock().advance(2 * MyApp::kBadgePeriodMs);
        QCOMPARE(s.r.calls, QStringList({"checkAuth"}));
        QCOMPARE(s.f.tray->toolTipUpdates, 0);

        s.r.signedIn = true;
        s.r.session.set(true);
        settle();
        QCOMPARE(s.r.calls, QStringList({"checkAuth", "notifications", "worker"}));
        QCOMPARE(s.f.tray->toolTipUpdates, 1);
        s.r.session.set(false); // signed out again and back: nothing starts twice
        s.r.session.set(true);
        settle();
        QCOMPARE(s.r.calls, QStringList({"checkAuth", "notifications", "worker"}));
        s.f.sandbox.clock().advance(MyApp::kBadgePeriodMs);
        QCOMPARE(s.f.tray->toolTipUpdates, 2);
    }

    void healthLoopNudgesOnlyWhileDisconnected()
    {
        Shell s;
        s.start();
        settle();
        s.r.calls.clear();
        s.f.sandbox.clock().advance(MyApp::kHealthPeriodMs);
        QCOMPARE(s.r.calls, QStringList()); // connected: nothing
        s.r.connected = false;
        s.f.sandbox.clock().advance(MyApp::kHealthPeriodMs - 1);
        QCOMPARE(s.r.calls, QStringList());
        QTest::ignoreMessage(QtDebugMsg, "🔄 Realtime health: reconnecting Pusher…");
        s.f.sandbox.clock().advance(1);
        QCOMPARE(s.r.calls, QStringList({"reconnect", "inbox(force)", "status", "sync"}));
        s.r.calls.clear();
        QTest::ignoreMessage(QtDebugMsg, "🔄 Realtime health: reconnecting Pusher…");
        s.f.sandbox.clock().advance(MyApp::kHealthPeriodMs);
        QCOMPARE(s.r.calls.size(), 4);
        s.r.connected = true;
        s.r.calls.clear();
        s.f.sandbox.clock().advance(MyApp::kHealthPeriodMs);
        QCOMPARE(s.r.calls, QStringList());
    }

    // Signed out there is no link to keep: three idle minutes and a focus change start nothing and
    // write no line, until a user signs in.
    void signedOutShellStaysQuiet()
    {
        Shell s;
        s.r.signedIn = false;
        s.r.connected = false;
        s.start();
        settle();
        s.r.calls.clear();
        LogCapture log;
        s.f.sandbox.clock().advance(4 * MyApp::kHealthPeriodMs);
        Q_EMIT s.f.window->focusGained();
        settle();
        QCOMPARE(s.r.calls, QStringList());
        QCOMPARE(log.lines(), QStringList());
        s.r.signedIn = true;
        QTest::ignoreMessage(QtDebugMsg, "🔄 Realtime health: reconnecting Pusher…");
        s.f.sandbox.clock().advance(MyApp::kHealthPeriodMs);
        QCOMPARE(s.r.calls, QStringList({"reconnect", "inbox(force)", "status", "sync"}));
    }

    void focusRunsEveryStep_data()
    {
        QTest::addColumn<bool>("failLeave");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("all pass") << false
                                  << QStringList{"resumed", "reconnect", "inbox(force)", "status", "sync", "end", "leave", "decline"};
        QTest::newRow("leave fails") << true
                                     << QStringList{"resumed", "reconnect", "inbox(force)", "status", "sync", "end", "leave"};
    }
    void focusRunsEveryStep()
    {
        QFETCH(bool, failLeave);
        QFETCH(QStringList, calls);
        Shell s;
        s.start();
        settle();
        s.r.calls.clear();
        s.r.failLeave = failLeave;
        Q_EMIT s.f.window->focusGained();
        settle();
        QCOMPARE(s.r.calls, calls);
    }

    void closeHidesOrQuits_data()
    {
        QTest::addColumn<bool>("trayAvailable");
        QTest::newRow("tray shown: hidden behind it") << true;
        QTest::newRow("no tray: nothing could bring it back, so it quits") << false;
    }
    void closeHidesOrQuits()
    {
        QFETCH(bool, trayAvailable);
        Shell s(trayAvailable);
        s.start();
        s.paintFirstFrame();
        s.f.window->show();
        s.f.window->setPreventClose(true);
        if (!trayAvailable)
            QTest::ignoreMessage(QtDebugMsg, "🖥️ No tray icon shown — closing the window quits");
        s.f.window->userClose();
        QCOMPARE(s.f.window->destroyed, !trayAvailable);
        QVERIFY(!s.f.window->visible);
        QVERIFY(!s.f.window->minimized);
        QCOMPARE(s.f.window->skipTaskbar, trayAvailable);
    }

    void ctrlQQuitsFromAnyWindow()
    {
        Shell s;
        s.start();
        s.paintFirstFrame();
        QWidget dialog(&s.window, Qt::Dialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.activateWindow();
        QTest::keyClick(&dialog, Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(s.f.window->destroyed);
        QVERIFY(s.f.tray->removed);
    }

    void windowFitsTheScreen_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QSize>("minimum");
        QTest::newRow("large screen: 1280 × 720, centred") << QRect(0, 0, 1920, 1040) << QRect(320, 160, 1280, 720) << QSize(800, 600);
        QTest::newRow("second screen to the right") << QRect(1920, 0, 1920, 1080) << QRect(2240, 180, 1280, 720) << QSize(800, 600);
        QTest::newRow("1600 × 1000 at scale 2") << QRect(0, 0, 800, 500) << QRect(0, 0, 800, 500) << QSize(800, 500);
        QTest::newRow("narrow and short, under a top panel") << QRect(0, 27, 700, 540) << QRect(0, 27, 700, 540) << QSize(700, 540);
        QTest::newRow("just the minimum fits") << QRect(0, 0, 1024, 600) << QRect(0, 0, 1024, 600) << QSize(800, 600);
    }
    void windowFitsTheScreen()
    {
        QFETCH(QRect, available);
        QFETCH(QRect, geometry);
        QFETCH(QSize, minimum);
        const RootWindow::Placement placement = RootWindow::fitTo(available);
        QCOMPARE(placement.geometry, geometry);
        QCOMPARE(placement.minimum, minimum);
        QVERIFY(available.contains(placement.geometry));
    }

    void titleBarCloseGoesToTheTray()
    {
        Shell s;
        s.start();
        s.paintFirstFrame();
        s.f.window->show();
        auto *titleBar = s.window.findChild<DesktopWindowTitleBar *>();
        QVERIFY(titleBar);
        titleBar->closeButton()->click();
        QVERIFY(!s.f.window->visible);
        QVERIFY(s.f.window->skipTaskbar);
    }

    void oncePerProcessSetUp()
    {
        {
            Shell first;
            first.r.failNotifications = true;
            QTest::ignoreMessage(QtDebugMsg, "⚠️ Failed to initialize notifications: no notification server");
            first.start();
            first.paintFirstFrame();
            settle();
            QCOMPARE(first.r.calls, QStringList({"checkAuth", "notifications", "worker"}));
        }
        Shell second; // the failed set-up is tried again; the login check is not
        second.start();
        second.paintFirstFrame();
        settle();
        QCOMPARE(second.r.calls, QStringList({"notifications", "worker"}));
        Shell third; // both have now run once
        third.start();
        third.paintFirstFrame();
        settle();
        QCOMPARE(third.r.calls, QStringList({"worker"}));
    }

    void workerIsAttachedAfterTheFirstFrame()
    {
        Shell s;
        s.start();
        settle();
        QVERIFY(!s.r.calls.contains(QStringLiteral("worker")));
        auto &probe = s.f.container.read(notificationWindowProbeProvider);
        QVERIFY(!probe.isVisible());
        s.window.show();
        QTRY_VERIFY(s.r.calls.contains(QStringLiteral("worker")));
        QVERIFY(probe.isVisible()); // the notification rule sees the main window
        s.window.hide();
    }

    void frameFollowsTheThemeBrightness()
    {
        Shell s;
        s.start();
        auto &theme = s.f.container.read(themeModeProvider);
        settle();
        s.f.window->dark.reset();
        await(theme.setThemeMode(AppThemeMode::fromKey(QStringLiteral("classic_dark"))));
        QCOMPARE(s.f.window->dark, std::optional<bool>(true));
        QCOMPARE(s.f.window->background, QColor(0xFF0B141A));
        s.f.window->dark.reset();
        await(theme.setThemeMode(AppThemeMode::fromKey(QStringLiteral("amoled_dark")))); // dark to dark
        QCOMPARE(s.f.window->dark, std::nullopt);
        await(theme.setThemeMode(AppThemeMode::fromKey(QStringLiteral("azure_light"))));
        QCOMPARE(s.f.window->dark, std::optional<bool>(false));
        QCOMPARE(s.f.window->background, QColor(0xFFECE5DD));
    }

    // Started signed in with the dark theme stored, the chat list and the chat pane are dark from
    // the first frame: the pages take the stored theme, not the one before it.
    void startsSignedInInTheStoredDarkTheme()
    {
        useClassicTheme(false);
        Shell s;
        await(s.f.container.read(themeModeProvider).setThemeMode(AppThemeMode::fromKey(QStringLiteral("classic_dark"))));
        s.f.container.read(routerRefreshNotifierProvider).set(signedInWith(QStringLiteral("t0k")));
        s.f.container.read(routerProvider).go(QStringLiteral("/chats"));
        s.start();
        s.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&s.window));
        auto *list = s.window.findChild<QWidget *>(QStringLiteral("ChatList"));
        auto *pane = s.window.findChild<QWidget *>(QStringLiteral("EmptyChatPane"));
        QVERIFY(list && pane);
        const QImage shot = saveScreenshot(&s.window, QStringLiteral("root_view_started_dark"));
        const QPoint listFoot = list->mapTo(&s.window, QPoint(list->width() / 2, list->height() - 8));
        const QPoint paneCorner = pane->mapTo(&s.window, QPoint(8, 8));
        QVERIFY2(shot.pixelColor(listFoot).lightness() < 60, qPrintable(shot.pixelColor(listFoot).name()));
        QVERIFY2(shot.pixelColor(paneCorner).lightness() < 60, qPrintable(shot.pixelColor(paneCorner).name()));
        s.window.hide();
        s.app.reset();
        useClassicTheme(false);
    }

    void windowShowsTheLoginRoute()
    {
        Shell s;
        s.start();
        QCOMPARE(s.window.size(), QSize(1280, 720));
        QCOMPARE(s.window.minimumSize(), QSize(800, 600));
        s.window.resize(400, 300);
        QCOMPARE(s.window.size(), QSize(800, 600));
        s.window.resize(1280, 720);
        QCOMPARE(s.window.page()->objectName(), QStringLiteral("PhoneLoginScreen"));
        QCOMPARE(rootNavigatorKey().host.data(), s.window.pageHost());
        const QImage shot = saveScreenshot(&s.window, QStringLiteral("shell_login_route"));
        QCOMPARE(shot.size(), QSize(1280, 720));

        // Signing in moves the window to the main screen without a navigation call.
        s.f.container.read(routerRefreshNotifierProvider).set(signedInWith(QStringLiteral("token")));
        QCOMPARE(s.window.page()->objectName(), QStringLiteral("DesktopChatScreen"));
    }
};

CORVESSA_TEST(RootViewTest)
#include "tst_root_view.moc"

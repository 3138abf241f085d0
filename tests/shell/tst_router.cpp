/*
 * Checks AppRouter: where it starts, when it redirects, which page it builds for an address and
 * how it reacts when the sign-in state changes. The usual path is to create a
 * RouterRefreshNotifier with the wanted state, pass it to makeRouter(), call go(), then compare
 * path() and the object name of the widget from buildPage(). Around each test, init() and
 * cleanup() create and drop a sandbox and a container, which the routes read. The notifier goes to
 * the router by reference, so tests declare it first and it outlives the router.
 */
#include "app/router/app_routes.h"
#include "app/router/placeholder_page.h"
#include "shell_fixture.h"
#include "test_registry.h"
#include "test_support.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

class RouterTest : public QObject {
    Q_OBJECT

    // The sign-in screens read their services from here.
    std::unique_ptr<TestSandbox> _sandbox;
    // Declared after the sandbox that fills it, so it is also destroyed first if cleanup() has not
    // already reset it.
    std::unique_ptr<ProviderContainer> _container;

    // Dereferences the container, so it may only be called once init() has run. The caller keeps
    // ownership of the notifier and must keep it alive as long as the router.
    std::unique_ptr<AppRouter> makeRouter(RouterRefreshNotifier &refresh)
    {
        return std::make_unique<AppRouter>(appRoutes(*_container), refresh);
    }

private Q_SLOTS:
    void init()
    {
        // Qt Test calls init() before each data row too, so no row sees state left by another. The
        // environment is loaded before install() hands the sandbox to the container.
        _sandbox = std::make_unique<TestSandbox>();
        loadUnreachableEnv(_sandbox->env());
        _container = std::make_unique<ProviderContainer>();
        _sandbox->install(*_container);
    }
    void cleanup()
    {
        // Reverse order of init(): the container was filled from the sandbox, so it has to go
        // while the sandbox still exists.
        _container.reset();
        _sandbox.reset();
    }

    void initialLocationFollowsTheToken_data()
    {
        // Kept apart from the token text so that a missing token and an empty one are two cases;
        // both must start at /login.
        QTest::addColumn<bool>("hasToken");
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("restoring");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no token") << false << "" << false << "/login";
        QTest::newRow("empty token") << true << "" << false << "/login";
        QTest::newRow("token") << true << "t0k" << false << "/chats";
        // While a saved session is still being read there is no token yet, but the start is
        // /chats, so the login page does not appear first.
        QTest::newRow("saved session being read") << false << "" << true << "/chats";
    }
    void initialLocationFollowsTheToken()
    {
        QFETCH(bool, hasToken);
        QFETCH(QString, token);
        QFETCH(bool, restoring);
        QFETCH(QString, expected);
        RouterRefreshNotifier refresh(AuthState{}.copyWith({.token = hasToken ? std::optional<QString>(token) : std::nullopt, .restoringSession = restoring}));
        auto router = makeRouter(refresh);
        QCOMPARE(router->path(), expected);
        // The test owns the built page. It is declared after the router, so it is deleted before
        // it.
        std::unique_ptr<QWidget> page(router->buildPage());
        QCOMPARE(page->objectName(), expected == QLatin1String("/login") ? QStringLiteral("PhoneLoginScreen") : QStringLiteral("DesktopChatScreen"));
    }

    void redirectRule_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected"); // empty: no redirect
        QTest::newRow("out /chats") << false << "/chats" << "/login";
        QTest::newRow("out /login") << false << "/login" << "";
        QTest::newRow("out /verify") << false << "/verify" << "";
        QTest::newRow("out /two-factor") << false << "/two-factor" << "/login";
        QTest::newRow("in /login") << true << "/login" << "/chats";
        QTest::newRow("in /verify") << true << "/verify" << "";
        QTest::newRow("in /profile") << true << "/profile" << "";
    }
    void redirectRule()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        // redirect() gives an empty optional when the user may stay; value_or() turns that into
        // the empty text used in the table. For example, signed out at /verify gives "", while
        // signed out at /two-factor gives "/login".
        QCOMPARE(AppRouter::redirect(signedIn, path).value_or(QString()), expected);
    }

    void everyRouteReachesItsScreen_data()
    {
        QTest::addColumn<QString>("location");
        // Differs from the location where go() redirects or a query is present: "/settings" and,
        // when signed in, "/login" end at /chats, and "/verify?phone=..." has the path /verify.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("screen");
        const QList<std::array<const char *, 3>> table = {
            {"/chats", "/chats", "DesktopChatScreen"}, {"/channels", "/channels", "DesktopChatScreen"},
            {"/world", "/world", "DesktopChatScreen"}, {"/mail", "/mail", "DesktopChatScreen"},
            {"/ai", "/ai", "DesktopChatScreen"}, {"/calls", "/calls", "DesktopChatScreen"},
            {"/status", "/status", "DesktopChatScreen"}, {"/live-broadcast", "/live-broadcast", "DesktopChatScreen"},
            {"/settings", "/chats", "DesktopChatScreen"}, {"/profile", "/profile", "ProfileEditScreen"},
            {"/quick-replies", "/quick-replies", "QuickRepliesScreen"}, {"/auto-replies", "/auto-replies", "AutoReplyScreen"},
            {"/contacts", "/contacts", "ContactsScreen"}, {"/search", "/search", "SearchScreen"},
            {"/status/create", "/status/create", "CreateStatusScreen"}, {"/create-group", "/create-group", "CreateGroupScreen"},
            {"/archived", "/archived", "ArchivedConversationsScreen"}, {"/broadcast-lists", "/broadcast-lists", "BroadcastListsScreen"},
            {"/two-factor", "/two-factor", "TwoFactorScreen"}, {"/linked-devices", "/linked-devices", "LinkedDevicesScreen"},
            {"/privacy-settings", "/privacy-settings", "PrivacySettingsScreen"}, {"/storage-usage", "/storage-usage", "StorageUsageScreen"},
            {"/media-auto-download", "/media-auto-download", "MediaAutoDownloadScreen"},
            {"/notification-settings", "/notification-settings", "NotificationSettingsScreen"},
            {"/verify?phone=%2B4915112345", "/verify", "OtpVerifyScreen"}, {"/login", "/chats", "DesktopChatScreen"},
        };
        for (const auto &row : table)
            QTest::newRow(row[0]) << row[0] << row[1] << row[2];
    }
    void everyRouteReachesItsScreen()
    {
        QFETCH(QString, location);
        QFETCH(QString, path);
        QFETCH(QString, screen);
        RouterRefreshNotifier refresh(signedInWith(QStringLiteral("token")));
        auto router = makeRouter(refresh);
        // Equals the number of rows in the table above. Adding or removing a route fails every row
        // until this number is changed, which is the reminder to update the table as well.
        QCOMPARE(router->routes().size(), 26);
        router->go(location);
        QCOMPARE(router->path(), path);
        std::unique_ptr<QWidget> page(router->buildPage());
        QCOMPARE(page->objectName(), screen);
    }

    void verifyTakesThePhoneFromTheQuery_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("phone");
        // %2B is the encoded plus sign. It must be decoded before it reaches the page, so the
        // property holds "+4915112345".
        QTest::newRow("phone") << "/verify?phone=%2B4915112345" << "+4915112345";
        QTest::newRow("no phone") << "/verify" << "";
    }
    void verifyTakesThePhoneFromTheQuery()
    {
        QFETCH(QString, location);
        QFETCH(QString, phone);
        RouterRefreshNotifier refresh; // signed out: /verify is still allowed
        auto router = makeRouter(refresh);
        router->go(location);
        QCOMPARE(router->path(), QStringLiteral("/verify"));
        std::unique_ptr<QWidget> page(router->buildPage());
        QCOMPARE(page->property("phone").toString(), phone);
    }

    void signInStateChangesMoveTheCurrentPage()
    {
        RouterRefreshNotifier refresh(signedInWith(QStringLiteral("token")));
        auto router = makeRouter(refresh);
        router->go(QStringLiteral("/contacts"));
        // Attached after go(), so the move to /contacts is not counted. The two signals expected
        // at the end are the sign-out to /login and the new sign-in to /chats; the router does not
        // return to /contacts.
        QSignalSpy moved(router.get(), &AppRouter::locationChanged);
        refresh.set(AuthState{}); // signed out by the login check
        QCOMPARE(router->path(), QStringLiteral("/login"));
        refresh.set(signedInWith(QStringLiteral("fresh"))); // signed in again
        QCOMPARE(router->path(), QStringLiteral("/chats"));
        QCOMPARE(moved.size(), 2);
    }

    void signedOutNavigationStaysOnLogin()
    {
        RouterRefreshNotifier refresh;
        auto router = makeRouter(refresh);
        QSignalSpy moved(router.get(), &AppRouter::locationChanged);
        router->go(QStringLiteral("/chats"));
        router->go(QStringLiteral("/settings"));
        QCOMPARE(router->path(), QStringLiteral("/login"));
        // Both calls are redirected to /login, where the router already is, so no change may be
        // signalled.
        QCOMPARE(moved.size(), 0);
    }

    void unknownLocationShowsTheNotFoundPage()
    {
        RouterRefreshNotifier refresh(signedInWith(QStringLiteral("token")));
        auto router = makeRouter(refresh);
        router->go(QStringLiteral("/nowhere"));
        // An unknown address is kept as the path rather than redirected; only the page built for
        // it differs.
        QCOMPARE(router->path(), QStringLiteral("/nowhere"));
        std::unique_ptr<QWidget> page(router->buildPage());
        auto *placeholder = qobject_cast<PlaceholderPage *>(page.get());
        // The cast gives null for any other page class, and QVERIFY leaves the test before title()
        // is called on it.
        QVERIFY(placeholder);
        QCOMPARE(placeholder->title(), QStringLiteral("Page not found"));
    }
};

CORVESSA_TEST(RouterTest)
#include "tst_router.moc"

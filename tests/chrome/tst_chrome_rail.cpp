/*
 * Tests the side rail as a live widget, wired to a provider container whose flags and profile load
 * as each test chooses: at once, with an error, or not at all. A shared fixture replaces those two
 * providers, points the API at a local test server and puts the rail in a window. Tests then
 * change provider values or click buttons and read the result back from the rail's entries, the
 * container, the analytics queue or the screen. Overrides are installed before the rail is built,
 * because the rail takes its state from the container.
 */
#include "core/api/api_service.h"
#include "core/config/env_config.h"
#include "core/feature_flags/feature_flag_service.h"
#include "core/providers/core_providers.h"
#include "core/session/current_user_provider.h"
#include "core/session/next_emission.h"
#include "features/auth/sign_in_navigator.h"
#include "features/multi_account/ui/account_switcher_screen.h"
#include "services/product_analytics_service.h"
#include "services/sidebar_unread_total.h"
#include "services/status_nav_unviewed.h"
#include "shell/account_switch.h"
#include "shell/side_nav.h"
#include "stand_server.h"
#include "test_registry.h"
#include "test_support.h"
#include "widgets/centred_modal.h"
#include "widgets/desktop_typography.h"
#include "widgets/screen_slot.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// How a stubbed load ends. `pending` suspends until the fixture is destroyed, which holds a test
// in the loading state without timing.
enum class Load { value, failure, pending };

// Takes the place of the navigator handed to the account switcher, so a request to go to a route
// has no effect in these tests.
struct StayingNavigator : SignInNavigator {
    void go(const QString &) override {}
};

// A container whose flags and profile answer as a test says, and a window holding the rail.
struct RailFixture {
    // The order matters: the server must be running before its address goes into the config, and
    // the overrides and the account switcher must be in place before the rail is created.
    RailFixture(Load flagsLoad, FeatureFlags flags, Load userLoad, std::optional<QString> username, bool dark = false)
    {
        sandbox.install(container);
        server.start();
        env.loadFromText(QStringLiteral("API_BASE_URL=") + server.apiBaseUrl());
        sandbox.install(container);
        // Builds the API client from the fixture's own config, so requests go to the local test
        // server.
        container.overrideWith(apiServiceProvider, [this](ProviderContainer &c) {
            return std::make_unique<ApiService>(env, c.read(clockProvider), sandbox.secrets());
        });
        // The load choice and the flags are captured by value, because the constructor's
        // parameters are gone by the time a later reload runs this again.
        container.overrideWith(featureFlagsProvider, [this, flagsLoad, flags](ProviderContainer &) {
            return std::make_unique<FutureCell<FeatureFlags>>([this, flagsLoad, flags]() -> QCoro::Task<FeatureFlags> {
                if (flagsLoad == Load::pending)
                    co_await NextEmission(&gate, &QTimer::timeout);
                // An exception thrown in the coroutine is what puts the cell into its error state.
                if (flagsLoad == Load::failure)
                    throw CorvessaException(QStringLiteral("offline"));
                co_return flags;
            });
        });
        container.overrideWith(currentUserProvider, [this, userLoad](ProviderContainer &) {
            return std::make_unique<FutureCell<UserProfile>>([this, userLoad]() -> QCoro::Task<UserProfile> {
                if (userLoad == Load::pending)
                    co_await NextEmission(&gate, &QTimer::timeout);
                if (userLoad == Load::failure)
                    throw CorvessaException(QStringLiteral("offline"));
                UserProfile profile;
                profile.name = QStringLiteral("Mary Ann");
                // Read at the time of each load instead of being captured, so a test can change
                // the member and reload to get a different profile.
                profile.username = nextUsername;
                co_return profile;
            });
        });
        // Must be set before the rail is built below, since the profile load takes its username
        // from here.
        nextUsername = std::move(username);
        container.read(accountSwitcherSlotProvider).install([this] { return new AccountSwitcherScreen(accountSwitcherDeps(container, navigator)); });
        window.resize(64, 720);
        // The window owns the rail as its Qt parent; the `rail` member is a plain pointer for the
        // tests to use and must not be deleted.
        rail = new SideNav(container, QColor::fromRgba(dark ? 0xFF0B141A : 0xFFF0F2F5), dark, &window);
        rail->resize(64, 720);
        window.show();
    }

    // Lists the section entries as the rail holds them now. Settings is not among them and is
    // looked up by its button instead.
    QStringList labels() const
    {
        QStringList out;
        for (const SideNavEntry &e : rail->entries())
            out << e.label;
        return out;
    }

    // Members are destroyed from the bottom up. What the overrides use (sandbox, server, config,
    // navigator, username) is declared above the container and so outlives it.
    TestSandbox sandbox;
    StandServer server;
    EnvConfig env;
    StayingNavigator navigator;
    std::optional<QString> nextUsername;
    QWidget window;
    ProviderContainer container;
    SideNav *rail = nullptr;
    // Never started: a pending load waits on it until the fixture goes. Declared last so that it
    // goes first and its loads end while their cells and the rail still live.
    QTimer gate;
};

// Turns on the four optional sections. Mail needs a username in the profile as well, so this set
// alone does not bring it up.
const FeatureFlags kAllFlags{{"channels_enabled", true}, {"email_chat", true}, {"advanced_ai", true}, {"live_broadcast", true}};

} // namespace

class ChromeRailTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { DesktopTypography::preloadNow(); }

    // A load that is pending or has failed must look the same as having no flags: the four fixed
    // sections stay usable. A key absent from a loaded set counts as off.
    void railByFlags_data()
    {
        QTest::addColumn<int>("flagsLoad");
        QTest::addColumn<FeatureFlags>("flags");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("flags loading") << int(Load::pending) << FeatureFlags() << QStringList{"Chats", "Status", "World", "Calls"};
        QTest::newRow("flags failed") << int(Load::failure) << FeatureFlags() << QStringList{"Chats", "Status", "World", "Calls"};
        QTest::newRow("flag missing") << int(Load::value) << FeatureFlags{{"channels_enabled", true}}
                                      << QStringList{"Chats", "Status", "Channels", "World", "Calls"};
        QTest::newRow("every flag") << int(Load::value) << kAllFlags
                                    << QStringList{"Chats", "Status", "Channels", "World", "Mail", "Corvessa AI", "Live", "Calls"};
    }

    void railByFlags()
    {
        QFETCH(int, flagsLoad);
        QFETCH(FeatureFlags, flags);
        QFETCH(QStringList, expected);
        RailFixture f(Load(flagsLoad), flags, Load::value, QStringLiteral("mary"));
        // No waiting is needed: a stubbed load that does not suspend has finished by the time the
        // fixture is built.
        QCOMPARE(f.labels(), expected);
        QVERIFY(f.rail->button(QStringLiteral("/settings")));
    }

    void mailWaitsForAUsername()
    {
        RailFixture f(Load::value, kAllFlags, Load::value, std::nullopt);
        QVERIFY(!f.labels().contains(QStringLiteral("Mail")));
        // Changing the member does nothing by itself; the refresh on the next line starts the load
        // that reads it.
        f.nextUsername = QStringLiteral("mary");
        f.container.read(currentUserProvider).refresh();
        QTRY_VERIFY(f.labels().contains(QStringLiteral("Mail")));
        // A reloaded profile is a new value in the container; the rail follows it too.
        f.nextUsername.reset();
        // Unlike refresh(), which the test above waits for, the effect of this is checked straight
        // away, so the rail has to follow it without a turn of the event loop.
        f.container.invalidate(currentUserProvider);
        QVERIFY(!f.labels().contains(QStringLiteral("Mail")));
    }

    void clickSetsTheSectionEveryTime()
    {
        RailFixture f(Load::value, kAllFlags, Load::value, QStringLiteral("mary"));
        CurrentSectionNotifier &section = f.container.read(currentSectionProvider);
        // Connected before the first click, so the counts below cover both clicks on World.
        QSignalSpy changed(&section, &StateCellBase::changed);
        QSignalSpy activated(f.rail, &SideNav::sectionActivated);
        ProductAnalyticsService &analytics = f.container.read(productAnalyticsProvider);
        // A lambda so that the queue is counted afresh at each use, including each retry of
        // QTRY_COMPARE.
        auto worldViews = [&] {
            return std::count_if(analytics.queuedEvents().cbegin(), analytics.queuedEvents().cend(),
                                 [](const AnalyticsEvent &e) { return e.featureKey == QStringLiteral("world"); });
        };
        QTest::mouseClick(f.rail->button(QStringLiteral("/world")), Qt::LeftButton);
        QCOMPARE(section.value(), QStringLiteral("/world"));
        QVERIFY(f.rail->button(QStringLiteral("/world"))->entry().selected);
        QTRY_COMPARE(worldViews(), 1);
        QTest::mouseClick(f.rail->button(QStringLiteral("/world")), Qt::LeftButton);
        // Setting the section to the value it already has still emits, and the click is still
        // reported. Dropping such repeats as "no change" would break this.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(activated.count(), 2);
        // The second click keeps the feature: no new view and no closing of the first.
        QTest::qWait(50);
        QCOMPARE(worldViews(), 1);
        // Settings is outside the section list but shares the same single selection, so choosing
        // it must also clear World.
        QTest::mouseClick(f.rail->button(QStringLiteral("/settings")), Qt::LeftButton);
        QCOMPARE(section.value(), QStringLiteral("/settings"));
        QVERIFY(f.rail->button(QStringLiteral("/settings"))->entry().selected);
        QVERIFY(!f.rail->button(QStringLiteral("/world"))->entry().selected);
    }

    void badgeAndDotFollowTheirProviders()
    {
        RailFixture f(Load::value, {}, Load::value, QStringLiteral("mary"));
        // 120 is above the cap, so it shows as "99+" once the badge is visible.
        f.container.read(sidebarUnreadTotalProvider).set(120);
        f.container.read(statusNavHasUnviewedProvider).set(true);
        // Chats is selected at start: no badge until another section is.
        QCOMPARE(f.rail->button(QStringLiteral("/chats"))->entry().badge, QString());
        QVERIFY(f.rail->button(QStringLiteral("/status"))->entry().statusDot);
        f.container.read(currentSectionProvider).setSection(QStringLiteral("/calls"));
        QCOMPARE(f.rail->button(QStringLiteral("/chats"))->entry().badge, QStringLiteral("99+"));
        f.container.read(currentSectionProvider).setSection(QStringLiteral("/status"));
        // Opening Status hides its dot although the provider still says there is something
        // unviewed; the test never resets that value.
        QVERIFY(!f.rail->button(QStringLiteral("/status"))->entry().statusDot);
    }

    // The button opens the account switcher when the profile has loaded and also when loading
    // failed, so a user who is offline can still change account. While loading, a click does
    // nothing and the tooltip is empty.
    void accountButtonByProfileState_data()
    {
        QTest::addColumn<int>("userLoad");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("loading") << int(Load::pending) << int(RailProfileButton::State::loading) << false << "";
        QTest::newRow("data") << int(Load::value) << int(RailProfileButton::State::data) << true << "Mary Ann\nSwitch account";
        QTest::newRow("error") << int(Load::failure) << int(RailProfileButton::State::error) << true << "Switch account";
    }

    void accountButtonByProfileState()
    {
        QFETCH(int, userLoad);
        QFETCH(int, state);
        QFETCH(bool, opens);
        QFETCH(QString, tooltip);
        RailFixture f(Load::value, {}, Load(userLoad), QStringLiteral("mary"));
        RailProfileButton *account = f.rail->accountButton();
        QCOMPARE(int(account->state()), state);
        QCOMPARE(account->toolTip(), tooltip);
        QTest::mouseClick(account, Qt::LeftButton);
        CentredModal *modal = CentredModal::topOf(&f.window);
        // Checked for both outcomes, so the loading row proves that nothing opened; the details
        // below apply when something did.
        QCOMPARE(modal != nullptr, opens);
        if (modal) {
            QCOMPARE(modal->content()->objectName(), QStringLiteral("AccountSwitcherScreen"));
            // These are upper limits, since the fixture's window is just 64 px wide and the
            // switcher need not reach its full size.
            QVERIFY(modal->content()->width() <= 420 && modal->content()->height() <= 560);
        }
    }

    // The row names end up in the screenshot file names, so they must be unique and fit for a
    // path.
    void railScreenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("route");
        QTest::newRow("light_world") << false << "/world";
        QTest::newRow("dark_world") << true << "/world";
        QTest::newRow("light_ai") << false << "/ai";
        QTest::newRow("dark_chats") << true << "/chats";
    }

    void railScreenshots()
    {
        QFETCH(bool, dark);
        QFETCH(QString, route);
        RailFixture f(Load::value, kAllFlags, Load::value, QStringLiteral("mary"), dark);
        f.container.read(sidebarUnreadTotalProvider).set(7);
        f.container.read(statusNavHasUnviewedProvider).set(true);
        f.container.read(currentSectionProvider).setSection(route);
        // Puts one button in the hovered state for the picture. Calls is not the route of a row
        // above, so hover and selection are on different buttons.
        QTest::mouseMove(f.rail->button(QStringLiteral("/calls")));
        // Leaves time for the hover look to be painted before the picture is taken.
        QTest::qWait(250);
        const QImage shot = saveScreenshot(&f.window, QStringLiteral("chrome_rail_") + QString::fromLatin1(QTest::currentDataTag()));
        SideNavItemButton *selected = f.rail->button(route);
        // The point is given in the button's own coordinates and mapped to the window. The
        // selected mark has the same colour in both themes, so one value serves all rows.
        QCOMPARE(shot.pixel(selected->mapTo(&f.window, QPoint(4, 22))), 0xFF008069u);
        // Column 63 is the last of the 64 px rail, where its edge line is drawn in a colour that
        // depends on the theme.
        QCOMPARE(shot.pixel(63, 300), dark ? 0xFF2A3942u : 0xFFE9EDEFu);
    }
};

// As with other Q_OBJECT classes declared in a .cpp file, the moc output is included after the
// class.
CORVESSA_TEST(ChromeRailTest)
#include "tst_chrome_rail.moc"

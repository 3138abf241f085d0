/*
 * Runs the shell with its real Linux parts on an X display and a private session bus: tray icon,
 * launcher entry, window control and the root window. Two fake bus objects stand at the far end,
 * one playing the tray watcher and one hearing launcher updates; both are set up once in
 * initTestCase() and shared by the tests. The tests act on the window or a service and then wait
 * for the effect to come back from X or the bus, so many checks poll with a long limit. Painting
 * is judged by grabbing the screen.
 */
#include "app/my_app.h"
#include "app/root_window.h"
#include "app/router/app_routes.h"
#include "core/config/env_config.h"
#include "core/providers/provider_container.h"
#include "core/theme/theme_service.h"
#include "fake_bus_services.h"
#include "platform/ui/linux_taskbar_overlay.h"
#include "platform/ui/linux_tray_icon.h"
#include "platform/ui/widget_window_control.h"
#include "services/badge_icon_generator.h"
#include "services/deep_link_service.h"
#include "services/desktop_window_service.h"
#include "services/shell_providers.h"
#include "services/system_tray_service.h"
#include "stand_server.h"
#include "test_registry.h"
#include "test_support.h"

#include <QDBusConnection>
#include <QMenu>
#include <QMutex>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>

// Generous waits: X, D-Bus and the tray round trips are slow on a loaded machine.
constexpr int kSlowMs = 20000;

// Makes the StatusNotifier tray available on the private bus.
class FakeWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    // Qt reports a system tray when a watcher is on the bus and says that a host is registered, so
    // this has to be true.
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    // Returns a copy made under the lock, so the test can read the list while a bus call adds to
    // it from another thread.
    QStringList items() const
    {
        QMutexLocker lock(&mutex);
        return registered;
    }
    // Mutable because the const reader has to lock it as well.
    mutable QMutex mutex;
    QStringList registered;

public Q_SLOTS:
    // Exported slots appear on the bus under their C++ names, so the spelling must match the
    // StatusNotifierWatcher interface.
    void RegisterStatusNotifierItem(const QString &service)
    {
        QMutexLocker lock(&mutex);
        registered << service;
    }
    void RegisterStatusNotifierHost(const QString &) {}

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString &);
    void StatusNotifierItemUnregistered(const QString &);
    void StatusNotifierHostRegistered();
};

// Hears the launcher-entry signal the way a dock does.
class LauncherListener : public QObject {
    Q_OBJECT
public:
    struct Update {
        QString appUri;
        QVariantMap properties;
    };
    // Hands out a copy, so callers can use size() and last() on it after the lock is released.
    QList<Update> updates() const
    {
        QMutexLocker lock(&mutex);
        return received;
    }

public Q_SLOTS:
    // The connection in initTestCase() names this slot by its signature as text; a change of
    // parameters here has to be made there too, or connecting fails at run time.
    void onUpdate(const QString &appUri, const QVariantMap &properties)
    {
        QMutexLocker lock(&mutex);
        received << Update{appUri, properties};
    }

private:
    mutable QMutex mutex;
    QList<Update> received;
};

// A page of one colour that counts how often it was painted.
class CountingPage : public QWidget {
public:
    static constexpr QRgb kColour = 0xFF2E7D32;
    int paints = 0;

protected:
    // Counts first and then fills the whole page, so a pixel of kColour on the screen shows that a
    // counted paint has arrived there.
    void paintEvent(QPaintEvent *) override
    {
        ++paints;
        QPainter(this).fillRect(rect(), QColor(kColour));
    }
};

class ShellXvfbTest : public QObject {
    Q_OBJECT

    FakeBusServices _bus;
    FakeWatcher *_watcher = nullptr;
    LauncherListener *_listener = nullptr;

    // A container with the real Linux platform pieces over `window`.
    static void installLinuxPlatform(ProviderContainer &c, QWidget *window)
    {
        c.overrideWith(windowControlProvider, [window](ProviderContainer &) { return std::make_unique<WidgetWindowControl>(window); });
        c.overrideWith(trayIconProvider, [](ProviderContainer &) { return std::make_unique<LinuxTrayIcon>(); });
        c.overrideWith(taskbarOverlayProvider, [window](ProviderContainer &) {
            return std::make_unique<LinuxTaskbarOverlay>(window, QStringLiteral("corvessa.desktop"));
        });
        c.overrideWith(routerRefreshNotifierProvider, [](ProviderContainer &) { return std::make_unique<RouterRefreshNotifier>(); });
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A failure in initTestCase() makes QtTest skip the other test functions, so without a bus
        // there is one clear message instead of many timeouts.
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs the private session bus");
        _watcher = new FakeWatcher;
        _listener = new LauncherListener;
        // Published under the well-known name where Qt looks for a tray watcher, and before a test
        // asks whether a tray is available. The properties have to be exported as well, since the
        // host flag is one of them.
        QVERIFY(_bus.publish(_watcher, QStringLiteral("/StatusNotifierWatcher"), QStringLiteral("org.kde.StatusNotifierWatcher"),
                             QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals | QDBusConnection::ExportAllProperties));
        _bus.adopt(_listener);
        bool listening = false;
        // The empty service and path match a signal from whichever sender and object. `listening`
        // is read straight after the call, so this relies on onBus() having run the function
        // before it returns.
        _bus.onBus([&](QDBusConnection &connection) {
            listening = connection.connect(QString(), QString(), QString::fromLatin1(LinuxTaskbarOverlay::kInterface), QStringLiteral("Update"), _listener,
                                           SLOT(onUpdate(QString, QVariantMap)));
        });
        QVERIFY(listening);
    }

    void trayIsShownAndCloseHidesBehindIt()
    {
        TestSandbox sandbox;
        ProviderContainer c;
        sandbox.install(c);
        RootWindow window(ThemeService::windowColor(false));
        installLinuxPlatform(c, &window);
        QVERIFY(QSystemTrayIcon::isSystemTrayAvailable());
        auto &tray = c.read(systemTrayServiceProvider);
        tray.initialize();
        QVERIFY(tray.isShown());
        QTRY_VERIFY_WITH_TIMEOUT(!_watcher->items().isEmpty(), kSlowMs); // the item registered with the watcher
        // The cast holds because installLinuxPlatform() made the container build a LinuxTrayIcon
        // for this provider.
        auto &linuxTray = static_cast<LinuxTrayIcon &>(c.read(trayIconProvider));
        // Reads the menu afresh on each call. Separators become "-", so one comparison covers the
        // labels, their order and the divider.
        const auto menuLabels = [&linuxTray] {
            QStringList labels;
            for (QAction *action : linuxTray.menu()->actions())
                labels << (action->isSeparator() ? QStringLiteral("-") : action->text());
            return labels;
        };
        QCOMPARE(menuLabels(), QStringList({"Open Corvessa", "-", "Quit Corvessa"})); // the window is not shown yet
        // Counts of this size are shortened for display: 150 becomes "99+" in both the tooltip and
        // the title.
        tray.updateUnreadIndicator(150);
        QCOMPARE(linuxTray.icon()->toolTip(), QStringLiteral("Corvessa — 99+ unread messages"));
        QCOMPARE(linuxTray.title(), QStringLiteral("99+"));

        // The close button of the window system: hidden behind the tray, not closed.
        MyApp app(c, window, ShellHooks{});
        app.initState();
        WindowControl &control = c.read(windowControlProvider);
        control.setPreventClose(true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(menuLabels(), QStringList({"Hide to tray", "-", "Quit Corvessa"}));
        // QWidget::close() returns false when the close event is ignored, which tells hiding
        // behind the tray apart from a real close.
        QVERIFY(!window.close());
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), kSlowMs);
        QVERIFY(control.isSkipTaskbar());
        QCOMPARE(menuLabels(), QStringList({"Open Corvessa", "-", "Quit Corvessa"}));
        // Emits Qt's own signal, as a double click in a panel would, because no panel is running
        // here.
        Q_EMIT linuxTray.icon()->activated(QSystemTrayIcon::DoubleClick);
        QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), kSlowMs);
        QVERIFY(!control.isSkipTaskbar());
        QCOMPARE(menuLabels(), QStringList({"Hide to tray", "-", "Quit Corvessa"}));
        // App and icon are taken down while the container and the window still exist.
        app.dispose();
        linuxTray.remove();
    }

    void launcherEntryCarriesTheCount()
    {
        RootWindow window(ThemeService::windowColor(false));
        LinuxTaskbarOverlay overlay(&window, QStringLiteral("corvessa.desktop"));
        // The listener is shared by the test functions and may already hold updates from an
        // earlier one, so the checks count from here.
        const qsizetype before = _listener->updates().size();
        // The copy shares its data with the window's icon and so has the same cache key; it is
        // compared again once the overlay is cleared.
        const QIcon plain = window.windowIcon();
        // The launcher entry gets the true number, 150, not the shortened "99+" that the tray
        // shows.
        overlay.setOverlay(150, BadgeIconGenerator::generateBadgeIcon(150));
        QTRY_COMPARE_WITH_TIMEOUT(_listener->updates().size(), before + 1, kSlowMs);
        auto update = _listener->updates().last();
        QCOMPARE(update.appUri, QStringLiteral("application://corvessa.desktop"));
        QCOMPARE(update.properties.value(QStringLiteral("count")).toLongLong(), 150);
        QCOMPARE(update.properties.value(QStringLiteral("count-visible")).toBool(), true);
        // The badge sits in the lower right quarter of the window icon.
        const QImage icon = window.windowIcon().pixmap(64, 64).toImage().convertToFormat(QImage::Format_ARGB32);
        // In a 64 by 64 icon the lower right quarter runs from 32 to 63 both ways. (48, 60) is in
        // its middle column near the bottom edge and must have the badge colour; (4, 4), in the
        // opposite corner, must still be transparent.
        QCOMPARE(icon.pixelColor(48, 60), QColor(0xFFE53935));
        QCOMPARE(icon.pixelColor(4, 4).alpha(), 0);

        overlay.clearOverlay();
        QTRY_COMPARE_WITH_TIMEOUT(_listener->updates().size(), before + 2, kSlowMs);
        update = _listener->updates().last();
        // Clearing sends an update of its own with a zero count and the badge switched off,
        // because a dock keeps the last state it heard.
        QCOMPARE(update.properties.value(QStringLiteral("count")).toLongLong(), 0);
        QCOMPARE(update.properties.value(QStringLiteral("count-visible")).toBool(), false);
        // Equal keys mean that the former icon itself was put back, not one that merely looks like
        // it.
        QCOMPARE(window.windowIcon().cacheKey(), plain.cacheKey());
    }

    void windowOpensAtItsSizeInTheSavedThemeColour_data()
    {
        QTest::addColumn<QString>("savedMode");
        QTest::addColumn<QColor>("colour");
        // An empty mode means that nothing is written to the preferences, as on a first start, and
        // the light colour is expected.
        QTest::newRow("first start") << "" << QColor(0xFFECE5DD);
        QTest::newRow("amoled dark") << "amoled_dark" << QColor(0xFF0B141A);
    }
    void windowOpensAtItsSizeInTheSavedThemeColour()
    {
        QFETCH(QString, savedMode);
        QFETCH(QColor, colour);
        TestSandbox sandbox;
        // The sign-in screen needs a configured service to talk to.
        StandServer server;
        server.start();
        sandbox.env().loadFromText(server.envFileText());
        if (!savedMode.isEmpty())
            sandbox.prefs().setString(ThemeService::kPreferenceKey, savedMode);
        // The saved mode is read before the window is made, because the window takes its colour in
        // the constructor and must not first appear in another one.
        const bool dark = await(ThemeService(sandbox.prefs()).getThemeMode()).isDark();
        ProviderContainer c;
        sandbox.install(c);
        RootWindow window(ThemeService::windowColor(dark));
        // Checked before the window is shown, so the colour is known to be right from the first
        // paint on.
        QCOMPARE(window.palette().color(QPalette::Window), colour);
        installLinuxPlatform(c, &window);
        MyApp app(c, window, ShellHooks{});
        app.initState();
        app.build();
        window.placeOnPointerScreen();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.size(), QSize(1280, 720));
        // Both sides are below the minimum, so 500 by 400 has to end up as 800 by 600.
        window.resize(500, 400);
        QTRY_COMPARE_WITH_TIMEOUT(window.size(), QSize(800, 600), kSlowMs);
        // Returns to the opening size, because the position and pixel checks below are made for
        // it.
        window.resize(1280, 720);
        QTRY_COMPARE_WITH_TIMEOUT(window.size(), QSize(1280, 720), kSlowMs);
        QCOMPARE(window.page()->objectName(), QStringLiteral("PhoneLoginScreen"));
        const QRect frame = window.geometry();
        // Resizing keeps the top left corner, so back at 1280 by 720 the window must again be
        // centred as placeOnPointerScreen() left it.
        QCOMPARE(frame.center(), window.screen()->geometry().center());
        // Once the resized window has painted (a busy machine may take a while) its title bar is
        // never pure black; below the title bar, away from the card, the page background follows
        // the theme's brightness.
        QImage screen;
        // Grabs the whole screen and keeps the picture in `screen`, so the file saved at the end
        // shows the state that was last checked. A global point is used directly as a pixel
        // position, which holds for a screen at the origin without scaling.
        const auto grab = [&](const QPoint &at) {
            screen = window.screen()->grabWindow(0).toImage();
            return screen.pixelColor(at);
        };
        QTRY_VERIFY_WITH_TIMEOUT(grab(QPoint(frame.left() + 300, frame.top() + 10)) != QColor(Qt::black), kSlowMs);
        const QColor page = grab(QPoint(frame.left() + 20, frame.top() + 100));
        // Lightness runs from 0 to 255. For scale, the two window colours in the rows have about
        // 18 (dark) and 228 (light), so the limits leave room on either side without fixing an
        // exact page colour.
        QVERIFY2(dark ? page.lightness() < 40 : page.lightness() > 200, qPrintable(page.name()));
        const QString name = savedMode.isEmpty() ? QStringLiteral("xvfb_login_light") : QStringLiteral("xvfb_login_dark");
        screen.save(qEnvironmentVariable("CORVESSA_SCREENSHOT_DIR") + u'/' + name + QStringLiteral(".png"));
        app.dispose();
        c.read(trayIconProvider).remove();
    }

    // The tray, the badge and the start-up figure follow the first-frame signal: it comes once
    // the first frame is on the display, not before, and not after a later repaint (on X a second
    // exposure repaints, after a wait for the server to finish with the first frame).
    void firstFrameSignalComesWithTheFirstFrame()
    {
        RootWindow window(QColor(0xFFECE5DD));
        auto *page = new CountingPage;
        window.setPage(page);
        window.placeOnPointerScreen();
        // -1 means that the signal has not come yet. A 0 would mean that it came before the page
        // was painted, which ends the wait below but fails the comparison.
        int paintsAtSignal = -1;
        QColor shownAtSignal;
        // Count and pixel are taken inside the handler; read after the wait, they could already
        // include a later repaint. The grab shows what the display holds at that moment, not what
        // the widget has drawn into its buffer.
        connect(&window, &RootWindow::firstFramePainted, &window, [&] {
            paintsAtSignal = page->paints;
            const QPoint centre = page->mapToGlobal(page->rect().center());
            shownAtSignal = window.screen()->grabWindow(0).toImage().pixelColor(centre);
        });
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(paintsAtSignal >= 0, kSlowMs);
        // Exactly one paint: 0 would be a signal that came too early, 2 or more one that waited
        // for a repaint.
        QCOMPARE(paintsAtSignal, 1);
        QCOMPARE(shownAtSignal, QColor(CountingPage::kColour));
    }
};

CORVESSA_TEST(ShellXvfbTest)
#include "tst_shell_xvfb.moc"

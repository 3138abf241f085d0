/*
 * Exercises the tray service and the window service against the shell fixture's tray and window,
 * which record what they are asked to do. A test reads a service from the container, initialises
 * the tray, then sends a tray event, triggers a menu entry or changes the window, and compares the
 * recorded calls, flags and menu labels. Tray and window are tied both ways: tray actions move the
 * window, and window changes rewrite the tray menu. Initialising the tray comes first in the tests
 * that depend on it, because closing behaves differently without a tray.
 */
#include "services/desktop_window_service.h"
#include "services/system_tray_service.h"
#include "shell_fixture.h"
#include "test_registry.h"

#include <QFileInfo>
#include <QTest>

class TrayWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void trayMenuAndFirstToolTip()
    {
        ShellFixture f;
        auto &tray = f.container.read(systemTrayServiceProvider);
        // The expected message has to be announced before initialize() logs it; QtTest fails the
        // test if it does not arrive with this text.
        QTest::ignoreMessage(QtDebugMsg, "✅ System tray ready — close (X) hides to tray; click tray icon to reopen");
        tray.initialize();
        QVERIFY(tray.isInitialized());
        QCOMPARE(f.tray->menuLabels(), QStringList({"Open Corvessa", "-", "Quit Corvessa"})); // the window is not shown yet
        // The packaged logo, a file that exists (the tray draws nothing from a missing one).
        QVERIFY2(QFileInfo::exists(f.tray->iconPath), qPrintable(f.tray->iconPath));
        QVERIFY(f.tray->iconPath.endsWith(QLatin1String("icons/gold_no_text/256x256.png")));
        tray.initialize(); // once only
        QCOMPARE(f.tray->createCalls, 1);
    }

    void trayEventsDriveTheWindow_data()
    {
        QTest::addColumn<int>("event");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<int>("popUps");
        // The call list is compared in order: the taskbar entry comes back first, then the window
        // is restored, shown and focused.
        QTest::newRow("click") << int(TrayEvent::Click) << QStringList{"onTaskbar", "restore", "show", "focus"} << 0;
        QTest::newRow("double-click") << int(TrayEvent::DoubleClick) << QStringList{"onTaskbar", "restore", "show", "focus"} << 0;
        // An empty call list means that the window stays untouched; the one effect is the menu
        // popping up.
        QTest::newRow("right-click") << int(TrayEvent::RightClick) << QStringList{} << 1;
    }
    void trayEventsDriveTheWindow()
    {
        QFETCH(int, event);
        QFETCH(QStringList, calls);
        QFETCH(int, popUps);
        ShellFixture f;
        f.container.read(systemTrayServiceProvider).initialize();
        // Set through the field rather than minimize(), so that nothing is recorded before the
        // event; the right-click row needs an empty list.
        f.window->minimized = true;
        Q_EMIT f.tray->activated(static_cast<TrayEvent>(event));
        QCOMPARE(f.window->calls, calls);
        QCOMPARE(f.tray->menuPopUps, popUps);
    }

    void menuEntries()
    {
        ShellFixture f;
        f.container.read(systemTrayServiceProvider).initialize();
        // Switched on here so that finding it off after "Quit Corvessa" proves that quitting
        // lifted it.
        f.window->setPreventClose(true);
        QVERIFY(f.tray->trigger(QStringLiteral("Open Corvessa")));
        QVERIFY(f.window->visible);
        QVERIFY(!f.window->skipTaskbar);
        QVERIFY(f.tray->trigger(QStringLiteral("Hide to tray")));
        // Drops the calls recorded while opening: the tail starts at the first "skipTaskbar" and
        // must hold exactly these two entries.
        QCOMPARE(f.window->calls.mid(f.window->calls.indexOf(QStringLiteral("skipTaskbar"))), QStringList({"skipTaskbar", "hide"}));
        QVERIFY(f.tray->trigger(QStringLiteral("Quit Corvessa")));
        QVERIFY(f.tray->removed);
        QVERIFY(!f.window->preventClose);
        QVERIFY(f.window->destroyed);
    }

    // The menu offers what the window's state allows, whoever changed it (the tray, the close
    // button, the window system).
    void menuFollowsTheWindow_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("labels");
        const QStringList hidden{"Open Corvessa", "-", "Quit Corvessa"};
        QTest::newRow("shown") << "show" << QStringList{"Hide to tray", "-", "Quit Corvessa"};
        // A minimised window gets the same labels as a hidden one, so the menu offers to open it
        // rather than hide it.
        QTest::newRow("hidden to the tray") << "hideToTray" << hidden;
        QTest::newRow("minimised") << "minimize" << hidden;
        QTest::newRow("restored") << "restore" << QStringList{"Hide to tray", "-", "Quit Corvessa"};
    }
    void menuFollowsTheWindow()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, labels);
        ShellFixture f;
        auto &windows = f.container.read(desktopWindowServiceProvider);
        f.container.read(systemTrayServiceProvider).initialize();
        // Each row starts from a shown window, which is why "show" needs no branch below.
        windows.showMainWindow();
        if (change == u"hideToTray")
            windows.hideToTray();
        else if (change == u"minimize")
            f.window->minimize();
        else if (change == u"restore") {
            // Minimised first so that restore() is a real change of state. Both calls go to the
            // window itself, past the service, as a window system would do it.
            f.window->minimize();
            f.window->restore();
        }
        QCOMPARE(f.tray->menuLabels(), labels);
    }

    void noTrayMeansNoInitialisationAndALaterRetry()
    {
        ShellFixture f(false);
        auto &tray = f.container.read(systemTrayServiceProvider);
        QTest::ignoreMessage(QtDebugMsg, "⚠️ System tray initSystemTray returned false");
        tray.initialize();
        QVERIFY(!tray.isInitialized());
        tray.updateUnreadIndicator(3); // nothing to update
        QVERIFY(f.tray->toolTip.isEmpty());
        f.tray->available = true;
        // A failed attempt is not remembered as done, so this call tries again and the count
        // reaches 2; after a success it would stay as it was.
        tray.initialize();
        QVERIFY(tray.isInitialized());
        QCOMPARE(f.tray->createCalls, 2);
    }

    void closeHidesOnlyBehindAShownTray_data()
    {
        QTest::addColumn<bool>("trayAvailable");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("tray") << true << QStringList{"skipTaskbar", "hide"};
        // Without a tray icon there would be nothing to bring a hidden window back, so it is
        // minimised and keeps its taskbar entry.
        QTest::newRow("no tray") << false << QStringList{"minimize"};
    }
    void closeHidesOnlyBehindAShownTray()
    {
        QFETCH(bool, trayAvailable);
        QFETCH(QStringList, calls);
        ShellFixture f(trayAvailable);
        f.container.read(systemTrayServiceProvider).initialize();
        f.container.read(desktopWindowServiceProvider).hideToTray();
        QCOMPARE(f.window->calls, calls);
        QCOMPARE(f.window->skipTaskbar, trayAvailable);
    }

    void titleBarThemeSetsBrightnessAndColour()
    {
        ShellFixture f;
        f.container.read(desktopWindowServiceProvider).syncTitleBarTheme(true, QColor(0xFF0B141A));
        // The optional tells "never set" apart from "set to light".
        QCOMPARE(f.window->dark, std::optional<bool>(true));
        QCOMPARE(f.window->background, QColor(0xFF0B141A));
    }
};

CORVESSA_TEST(TrayWindowTest)
#include "tst_tray_window.moc"

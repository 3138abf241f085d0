/*
 * Drives a DesktopWindowTitleBar inside a frameless top-level window and checks labels, glyphs,
 * window state and painted pixels. Each test builds its own Frame, so window state does not pass
 * from one to the next. The theme is shared: initTestCase sets it to classicLight once, and
 * hoverColours applies another mode for a row and then puts classicLight back. Input is simulated
 * mouse clicks or enter and leave events sent by hand, and results are read from the bar's
 * accessors or from grabbed images.
 */
#include "test_registry.h"
#include "test_support.h"
#include "widgets/desktop_theme.h"
#include "widgets/desktop_window_title_bar.h"

#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

class TitleBarTest : public QObject {
    Q_OBJECT
private:
    DesktopTheme _theme;

    // The window must be declared before bar, since members are initialised in declaration order
    // and the bar is handed &window. Once in the layout the bar is a child of the window and is
    // deleted with it, so the raw pointer owns nothing.
    struct Frame {
        QWidget window;
        DesktopWindowTitleBar *bar;
        explicit Frame(DesktopTheme &theme) : bar(new DesktopWindowTitleBar(theme, &window))
        {
            auto *layout = new QVBoxLayout(&window);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(bar);
            // The stretch takes the spare height, which keeps the bar at the top of the 600 pixel
            // window.
            layout->addStretch(1);
            window.setWindowFlag(Qt::FramelessWindowHint);
            window.resize(800, 600);
            window.show();
        }
    };

private Q_SLOTS:
    void initTestCase() { _theme.apply(ThemeService::getThemeData(AppThemeMode::classicLight)); }

    void doubleClickTogglesMaximiseAndTheLabel()
    {
        Frame f(_theme);
        QCOMPARE(f.bar->maximizeButton()->accessibleName(), QStringLiteral("Maximize"));
        // The point is relative to the drag area, and 18 is half of the bar's height of 36. No
        // wait follows, so the window state and the label must have changed by the time the click
        // returns.
        QTest::mouseDClick(f.bar->dragArea(), Qt::LeftButton, {}, QPoint(200, 18));
        QVERIFY(f.window.isMaximized());
        QVERIFY(f.bar->isMaximized());
        QCOMPARE(f.bar->maximizeButton()->accessibleName(), QStringLiteral("Restore"));
        QCOMPARE(f.bar->maximizeButton()->glyph(), ChromeButton::Glyph::restore);
        QTest::mouseDClick(f.bar->dragArea(), Qt::LeftButton, {}, QPoint(200, 18));
        QVERIFY(!f.window.isMaximized());
        QCOMPARE(f.bar->maximizeButton()->accessibleName(), QStringLiteral("Maximize"));
    }

    void maximiseDoneElsewhereIsFollowed()
    {
        Frame f(_theme);
        // Goes round the bar's own controls: the label can only turn to Restore if the bar follows
        // the state of its window.
        f.window.showMaximized();
        QCOMPARE(f.bar->maximizeButton()->accessibleName(), QStringLiteral("Restore"));
        f.window.showNormal();
        QCOMPARE(f.bar->maximizeButton()->accessibleName(), QStringLiteral("Maximize"));
    }

    void buttonsActOnTheWindow()
    {
        Frame f(_theme);
        QCOMPARE(f.bar->minimizeButton()->accessibleName(), QStringLiteral("Minimize"));
        QCOMPARE(f.bar->closeButton()->accessibleName(), QStringLiteral("Close"));
        QVERIFY(f.bar->closeButton()->toolTip().isEmpty());
        QCOMPARE(f.bar->closeButton()->size(), QSize(46, 36));
        QCOMPARE(f.bar->height(), 36);

        QTest::mouseClick(f.bar->maximizeButton(), Qt::LeftButton);
        QVERIFY(f.window.isMaximized());
        QCOMPARE(f.bar->maximizeButton()->accessibleName(), QStringLiteral("Restore"));
        QTest::mouseClick(f.bar->maximizeButton(), Qt::LeftButton);
        QVERIFY(!f.window.isMaximized());

        QSignalSpy tray(f.bar, &DesktopWindowTitleBar::closeToTrayRequested);
        QTest::mouseClick(f.bar->closeButton(), Qt::LeftButton);
        QCOMPARE(tray.count(), 1);
        QVERIFY(f.window.isVisible()); // closing belongs to the tray, never to the window itself

        QTest::mouseClick(f.bar->minimizeButton(), Qt::LeftButton);
        QVERIFY(f.window.isMinimized());
    }

    void hoverColours_data()
    {
        QTest::addColumn<AppThemeMode>("mode");
        // Carried as uint, which is what both the u-suffixed literals and rgba() yield.
        QTest::addColumn<uint>("background");
        QTest::addColumn<uint>("hoverFill");
        QTest::newRow("light") << AppThemeMode(AppThemeMode::classicLight) << 0xFFECE5DDu << 0xFFE9EDEFu;
        QTest::newRow("dark") << AppThemeMode(AppThemeMode::classicDark) << 0xFF0B141Au << 0xFF2A3942u;
        QTest::newRow("azure light uses its page colour") << AppThemeMode(AppThemeMode::azureLight) << 0xFFF5F5F5u << 0xFFE9EDEFu;
    }

    void hoverColours()
    {
        QFETCH(AppThemeMode, mode);
        QFETCH(uint, background);
        QFETCH(uint, hoverFill);
        _theme.apply(ThemeService::getThemeData(mode));
        Frame f(_theme);
        QImage plain = f.bar->grab().toImage();
        // Samples a spot of bare bar before any hover. Image pixels agree with widget coordinates
        // at a display scale of 1.
        QCOMPARE(plain.pixelColor(100, 5).rgba(), background);

        // sendEvent delivers directly, so the hover state is set when it returns. It also lets
        // both buttons be hovered at once, which a single pointer could not do.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(f.bar->closeButton(), &enter);
        QCoreApplication::sendEvent(f.bar->minimizeButton(), &enter);
        QVERIFY(f.bar->closeButton()->isHovered());
        const QImage close = f.bar->closeButton()->grab().toImage();
        // The close button has a red of its own in each mode, while minimise takes the theme's
        // hover fill. Pixel (3, 3) lies in the corner clear of the glyph, and (23, 18) is the
        // centre of the 46 by 36 button.
        QCOMPARE(close.pixelColor(3, 3).rgba(), 0xFFE81123u);
        // The cross turns white: the middle of the glyph is near white.
        QVERIFY(close.pixelColor(23, 18).lightness() > 200);
        QCOMPARE(f.bar->minimizeButton()->grab().toImage().pixelColor(3, 3).rgba(), hoverFill);

        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(f.bar->closeButton(), &leave);
        QCOMPARE(f.bar->closeButton()->grab().toImage().pixelColor(3, 3).rgba(), background);
        // The other tests rely on the classicLight that initTestCase applied once, so it is put
        // back here.
        _theme.apply(ThemeService::getThemeData(AppThemeMode::classicLight));
    }
};

CORVESSA_TEST(TitleBarTest)
#include "tst_title_bar.moc"

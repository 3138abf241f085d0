#include "test_registry.h"
#include "test_support.h"
#include "widgets/desktop_glass_context_menu.h"
#include "widgets/desktop_glass_menu_surface.h"
#include "widgets/desktop_glass_panel.h"
#include "widgets/desktop_typography.h"

#include <QDir>
#include <QScreen>
#include <QTest>

// Generous waits: X round trips are slow on a loaded machine.
constexpr int kSlowMs = 20000;

class ChromeXvfbTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { DesktopTypography::preloadNow(); }

    void contextMenuNearTheBottomRightCorner()
    {
        QWidget window;
        QPalette pal = window.palette();
        pal.setColor(QPalette::Window, QColor::fromRgba(0xFFF0F2F5));
        window.setPalette(pal);
        window.setAutoFillBackground(true);
        window.resize(1280, 720);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, kSlowMs));
        QTRY_COMPARE_WITH_TIMEOUT(window.size(), QSize(1280, 720), kSlowMs);

        DesktopGlassMenuItem reply;
        reply.label = QStringLiteral("Reply");
        reply.icon = ShellGlyph::reply;
        DesktopGlassMenuItem remove = reply;
        remove.label = QStringLiteral("Delete");
        remove.icon = ShellGlyph::trash;
        remove.isDestructive = true;
        const QList<DesktopGlassMenuItem> items{reply, reply, DesktopGlassMenuItem::divider(), remove};
        const QPoint pointer = window.mapToGlobal(QPoint(1270, 710));
        DesktopGlassMenuSurface *menu = DesktopGlassContextMenu::open(&window, pointer, items);
        // 8 px from the right edge, and opened upward with its bottom at the pointer.
        QCOMPARE(menu->contentRect(), QRect(1280 - 248 - 8, 710 - 127, 248, 127));
        QTRY_VERIFY_WITH_TIMEOUT(menu->menuPanel()->isVisible(), kSlowMs);
        QTest::qWait(100);

        const QRect onScreen(window.mapToGlobal(QPoint(0, 0)), window.size());
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                shot = window.screen()->grabWindow(0).toImage().copy(onScreen);
                // The panel's white body is on screen once the X server has it.
                return shot.pixel(menu->contentRect().center()) == 0xFFFFFFFFu;
            }(),
            kSlowMs);
        QString dir = qEnvironmentVariable("CORVESSA_SCREENSHOT_DIR");
        if (dir.isEmpty())
            dir = QDir::tempPath();
        shot.save(dir + QStringLiteral("/chrome_context_menu_xvfb.png"));
        // Beside the menu the window's own colour; below and right of it the 8 px margin.
        QCOMPARE(shot.pixel(200, 200), 0xFFF0F2F5u);
        QVERIFY(shot.pixel(1276, 600) != 0xFFFFFFFFu);
        QVERIFY(menu->contentRect().bottom() < 712);
    }
};

CORVESSA_TEST(ChromeXvfbTest)
#include "tst_chrome_xvfb.moc"

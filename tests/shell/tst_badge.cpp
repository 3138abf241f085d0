#include "services/badge_icon_generator.h"
#include "services/desktop_window_service.h"
#include "services/sidebar_unread_total.h"
#include "services/system_tray_service.h"
#include "services/taskbar_badge_service.h"
#include "shell_fixture.h"
#include "test_registry.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

constexpr QRgb kRed = 0xFFE53935;

int whitePixels(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += (c.alpha() == 255 && c.red() > 200 && c.green() > 200 && c.blue() > 200) ? 1 : 0;
        }
    return n;
}

// Leftmost and rightmost columns holding white text pixels.
std::pair<int, int> whiteSpan(const QImage &image)
{
    int left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() > 200 && c.blue() > 200 && c.alpha() == 255) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    return {left, right};
}

} // namespace

class BadgeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void badgeText_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << 1 << "1";
        QTest::newRow("99") << 99 << "99";
        QTest::newRow("100") << 100 << "99+";
        QTest::newRow("150") << 150 << "99+";
    }
    void badgeText()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(BadgeIconGenerator::badgeText(count), text);
    }

    void picturePixels_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("1") << 1 << "badge_1.png";
        QTest::newRow("150") << 150 << "badge_99+.png";
    }
    void picturePixels()
    {
        QFETCH(int, count);
        QFETCH(QString, fileName);
        const QString path = BadgeIconGenerator::generateBadgeIcon(count);
        QCOMPARE(QFileInfo(path).fileName(), fileName);
        QImage image(path);
        QCOMPARE(image.size(), QSize(32, 32));
        image = image.convertToFormat(QImage::Format_ARGB32);
        // Transparent corners, a red disc of radius 14 around (16, 16) and white text in it.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(31, 31)), 0);
        QCOMPARE(image.pixel(16, 4), kRed);
        QCOMPARE(image.pixel(16, 28), kRed);
        QCOMPARE(qAlpha(image.pixel(16, 1)), 0);
        QVERIFY(whitePixels(image) > 10);
        const auto [left, right] = whiteSpan(image);
        QVERIFY(left >= 3 && right <= 28);
        // The text is centred within a pixel or two.
        QVERIFY2(std::abs((left + right) - 31) <= 3, qPrintable(QStringLiteral("%1..%2").arg(left).arg(right)));
        QImage shot = image.scaled(256, 256);
        QDir().mkpath(qEnvironmentVariable("CORVESSA_SCREENSHOT_DIR"));
        shot.save(qEnvironmentVariable("CORVESSA_SCREENSHOT_DIR") + QStringLiteral("/") + fileName);
    }

    void widerTextForLargerCounts()
    {
        const auto one = whiteSpan(BadgeIconGenerator::drawBadge(QStringLiteral("1")));
        const auto many = whiteSpan(BadgeIconGenerator::drawBadge(QStringLiteral("99+")));
        QVERIFY(many.second - many.first > one.second - one.first + 8);
    }

    void deletedFileIsDrawnAgain()
    {
        const QString first = BadgeIconGenerator::generateBadgeIcon(7);
        QVERIFY(QFile::remove(first));
        const QString second = BadgeIconGenerator::generateBadgeIcon(7);
        QCOMPARE(second, first);
        QVERIFY(QFileInfo::exists(second));
        // The folder is private to this user.
        QVERIFY(!(QFileInfo(QFileInfo(second).path()).permissions() & (QFile::ReadOther | QFile::WriteOther)));
    }

    void updateBadgeMirrorsTheUnreadTotal_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<QString>("title");
        QTest::newRow("0") << 0 << "Corvessa" << "";
        QTest::newRow("1") << 1 << "Corvessa — 1 unread message" << "1";
        QTest::newRow("2") << 2 << "Corvessa — 2 unread messages" << "2";
        QTest::newRow("150") << 150 << "Corvessa — 99+ unread messages" << "99+";
    }
    void updateBadgeMirrorsTheUnreadTotal()
    {
        QFETCH(int, count);
        QFETCH(QString, toolTip);
        QFETCH(QString, title);
        ShellFixture f;
        f.container.read(systemTrayServiceProvider).initialize();
        f.container.read(sidebarUnreadTotalProvider).set(count);
        auto &badge = f.container.read(taskbarBadgeServiceProvider);
        await(badge.updateBadge());
        QCOMPARE(f.tray->toolTip, toolTip);
        QCOMPARE(f.tray->title, title);
        if (count == 0) {
            // A total of 0 at start neither clears nor draws.
            QCOMPARE(f.overlay->sets + f.overlay->clears, 0);
        } else {
            QCOMPARE(f.overlay->count, std::optional<int>(count));
            QCOMPARE(QFileInfo(f.overlay->iconPath).fileName(), QStringLiteral("badge_") + title + QStringLiteral(".png"));
        }
        QCOMPARE(badge.lastCount(), count);
    }

    void backToZeroClearsTheOverlay()
    {
        ShellFixture f;
        f.container.read(systemTrayServiceProvider).initialize();
        auto &unread = f.container.read(sidebarUnreadTotalProvider);
        auto &badge = f.container.read(taskbarBadgeServiceProvider);
        unread.set(3);
        await(badge.updateBadge());
        unread.set(0);
        await(badge.updateBadge());
        QCOMPARE(f.overlay->count, std::nullopt);
        QCOMPARE(f.overlay->clears, 1);
        QCOMPARE(f.tray->toolTip, QStringLiteral("Corvessa"));
        await(badge.updateBadge()); // same count: nothing more
        QCOMPARE(f.overlay->clears, 1);
    }

    void countSkippedInTrayIsDrawnWhenTheWindowReturns()
    {
        ShellFixture f;
        f.container.read(systemTrayServiceProvider).initialize();
        auto &windows = f.container.read(desktopWindowServiceProvider);
        auto &badge = f.container.read(taskbarBadgeServiceProvider);
        windows.showMainWindow();
        windows.hideToTray();
        QVERIFY(f.window->skipTaskbar);
        f.container.read(sidebarUnreadTotalProvider).set(4);
        await(badge.updateBadge());
        QCOMPARE(f.tray->toolTip, QStringLiteral("Corvessa — 4 unread messages"));
        QCOMPARE(f.overlay->sets, 0);
        QCOMPARE(badge.lastCount(), 0); // not shown, so not remembered

        windows.showMainWindow(); // back from the tray: the skipped count is drawn
        QTRY_COMPARE(f.overlay->count, std::optional<int>(4));
        QCOMPARE(badge.lastCount(), 4);
    }
};

CORVESSA_TEST(BadgeTest)
#include "tst_badge.moc"

/*
 * Checks the shared widgets by the pixels they paint and by the state they report. One
 * table-driven test applies a look, builds the gallery page, grabs it once and samples single
 * pixels at places worked out from the child widgets. The other tests build one widget each and
 * check badges, theme changes, picture loading and the skeleton animation. The tests share one
 * theme object, so a look applied in one test stays applied in the next until something applies
 * another.
 */
#include "test_registry.h"
#include "test_support.h"
#include "widgets/colored_avatar.h"
#include "widgets/desktop_empty_state.h"
#include "widgets/desktop_filter_pill.h"
#include "widgets/desktop_theme.h"
#include "widgets/desktop_typography.h"
#include "widgets/desktop_window_title_bar.h"
#include "widgets/gallery/gallery_page.h"
#include "widgets/skeleton_loader.h"
#include "widgets/snackbar_helper.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {
QRgb pixelAt(const QImage &image, const QWidget *page, const QWidget *child, QPoint inChild)
{
    // mapTo needs the page to be an ancestor of the child. Its result is used directly as image
    // coordinates, so the image must show the whole page at one pixel per widget unit.
    return image.pixel(child->mapTo(page, inChild));
}
} // namespace

class GalleryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { DesktopTypography::preloadNow(); }
    // Runs once after the last test, so the class ends on the classic light look whichever row or
    // test applied a theme last.
    void cleanupTestCase() { _theme.apply(ThemeService::getThemeData(AppThemeMode::classicLight)); }

    void galleryInEachLook_data()
    {
        QTest::addColumn<AppThemeMode>("mode");
        QTest::addColumn<uint>("page");
        QTest::addColumn<uint>("titleBar");
        QTest::addColumn<uint>("titleBorder");
        QTest::addColumn<uint>("toast");
        QTest::addColumn<uint>("skeleton");
        QTest::newRow("classic_light") << AppThemeMode(AppThemeMode::classicLight) << 0xFFECE5DDu << 0xFFECE5DDu << 0xFFE9EDEFu << 0xFF32373Au
                                       << 0xFFE0E0E0u;
        QTest::newRow("classic_dark") << AppThemeMode(AppThemeMode::classicDark) << 0xFF0B141Au << 0xFF0B141Au << 0xFF2A3942u << 0xFF1E2428u
                                      << 0xFF2A2A2Au;
        // Differs from classic_dark in the page colour alone: the page is pure black while title
        // bar, border, toast and skeleton keep the same values.
        QTest::newRow("amoled") << AppThemeMode(AppThemeMode::amoledDark) << 0xFF000000u << 0xFF0B141Au << 0xFF2A3942u << 0xFF1E2428u
                                << 0xFF2A2A2Au;
    }

    void galleryInEachLook()
    {
        QFETCH(AppThemeMode, mode);
        QFETCH(uint, page);
        QFETCH(uint, titleBar);
        QFETCH(uint, titleBorder);
        QFETCH(uint, toast);
        QFETCH(uint, skeleton);
        TestSandbox sandbox;
        // The look is applied before the page is built, so the page starts out in it and needs no
        // later theme change to reach the expected colours.
        _theme.apply(ThemeService::getThemeData(mode));
        GalleryPage gallery(_theme);
        gallery.resize(1000, 700);
        gallery.show();
        SnackbarHelper::showError(&gallery, QStringLiteral("Could not send the message"));
        // No event has run since show(): every sweep is still at its start, showing the base colour.
        const QImage shot = saveScreenshot(&gallery, QStringLiteral("gallery_") + QString::fromLatin1(QTest::currentDataTag()));
        // The toast is dismissed before the first comparison because a failing QCOMPARE returns
        // from the function at once and would skip a removal placed at the end. The screenshot
        // already holds the toast's pixels.
        SnackbarHelper::removeCurrent();

        QCOMPARE(shot.pixel(990, 690), page);
        QCOMPARE(shot.pixel(300, 5), titleBar);
        QCOMPARE(shot.pixel(300, 35), titleBorder);
        // The first avatar is "abc": its colour fills the circle away from the letters.
        const ColoredAvatar *abc = gallery.avatar(0);
        QCOMPARE(pixelAt(shot, &gallery, abc, QPoint(24, 6)), 0xFFFF7043u);
        // The selected pill is accent green at its left end.
        const DesktopFilterPill *all = gallery.pill(0);
        QCOMPARE(pixelAt(shot, &gallery, all, QPoint(8, 16)), 0xFF008069u);
        // The empty state's button is accent green too.
        const QPushButton *button = gallery.emptyState()->actionButton();
        QCOMPARE(pixelAt(shot, &gallery, button, QPoint(6, button->height() / 2)), 0xFF008069u);
        // The first skeleton circle shows the base colour in its middle.
        const SkeletonCircle *circle = gallery.skeletons()->findChild<SkeletonCircle *>();
        QCOMPARE(pixelAt(shot, &gallery, circle, QPoint(25, 25)), skeleton);
        // The toast pill's surface, just inside its left end.
        const ToastPill *pill = gallery.findChild<ToastPill *>();
        // The pill is looked up after the removal was requested, so this relies on it still being
        // a child of the gallery; a null pointer would otherwise be used on the next line.
        QVERIFY(pill);
        const QRect body = pill->pillRect();
        QCOMPARE(pixelAt(shot, &gallery, pill, QPoint(body.left() + 6, body.center().y())), toast);
    }

    void pillBadges_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("badge");
        QTest::newRow("none") << -1 << "";
        QTest::newRow("zero") << 0 << "";
        QTest::newRow("five") << 5 << "5";
        QTest::newRow("ninety-nine") << 99 << "99";
        QTest::newRow("hundred") << 100 << "99+";
    }

    void pillBadges()
    {
        QFETCH(int, count);
        QFETCH(QString, badge);
        // Minus one in the table stands for a pill without any count, passed as nullopt, which
        // keeps that case apart from a count of 0. Counts are shown in full up to 99 and capped
        // from 100 on.
        DesktopFilterPill pill(QStringLiteral("Unread"), false, true, count < 0 ? std::nullopt : std::optional<int>(count));
        QCOMPARE(pill.badgeText(), badge);
        QCOMPARE(pill.sizeHint().height(), 32);
        QSignalSpy clicked(&pill, &QAbstractButton::clicked);
        pill.resize(pill.sizeHint());
        pill.show();
        QTest::mouseClick(&pill, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
    }

    void emptyStateFollowsTheTheme()
    {
        QWidget host;
        auto *state = new DesktopEmptyState(_theme, QStringLiteral("Nothing"), QStringLiteral("✉"), QString(), {}, &host);
        host.show();
        // Reads the palette anew at each call from the first label found, so the same widget is
        // asked again after every theme change.
        const auto messageColour = [state] { return state->findChild<QLabel *>()->palette().color(QPalette::WindowText).rgba(); };
        // An earlier test may have left another look applied, so the light colour is recorded only
        // after applying classic light here.
        _theme.apply(ThemeService::getThemeData(AppThemeMode::classicLight));
        const QRgb light = messageColour();
        _theme.apply(ThemeService::getThemeData(AppThemeMode::classicDark));
        QCOMPARE(messageColour(), 0xFF8696A0u);
        QVERIFY(light != messageColour());
        _theme.apply(ThemeService::getThemeData(AppThemeMode::classicLight));
        QCOMPARE(messageColour(), light);
    }

    void emptyStateButtonNeedsLabelAndCallback()
    {
        QVERIFY(!DesktopEmptyState(_theme, QStringLiteral("Nothing"), QStringLiteral("✉"), QStringLiteral("Add")).actionButton());
        // A button appears only when both parts are given: the line above passes a label without a
        // callback, this one a callback without a label.
        QVERIFY(!DesktopEmptyState(_theme, QStringLiteral("Nothing"), QStringLiteral("✉"), QString(), [] {}).actionButton());
        int runs = 0;
        DesktopEmptyState state(_theme, QStringLiteral("Nothing"), QStringLiteral("✉"), QStringLiteral("Add"), [&] { ++runs; });
        QVERIFY(state.actionButton());
        state.actionButton()->click();
        QCOMPARE(runs, 1);
    }

    void avatarWhosePictureFailsShowsInitials()
    {
        TestSandbox sandbox;
        const QUrl url = QUrl::fromLocalFile(sandbox.path(QStringLiteral("missing.png")));
        // Has to be registered before the avatar exists, since loading may report the failure at
        // any time afterwards. The text must match exactly, and Qt Test fails the test if the
        // message never comes.
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("Avatar image failed to load: ") + url.toString()));
        ColoredAvatar avatar(QStringLiteral("abc"), 20, url);
        // Loading finishes through the event loop, so this keeps processing events until the flag
        // clears or the time limit passes; a plain QVERIFY could look too early.
        QTRY_VERIFY(!avatar.isLoading());
        QVERIFY(!avatar.hasPicture());
        const QImage image = avatar.grab().toImage();
        QCOMPARE(image.pixel(20, 4), 0xFFFF7043u);
    }

    void avatarShowsItsPicture()
    {
        TestSandbox sandbox;
        QImage red(8, 8, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(sandbox.path(QStringLiteral("red.png"))));
        ColoredAvatar avatar(QStringLiteral("abc"), 20, QUrl::fromLocalFile(sandbox.path(QStringLiteral("red.png"))));
        QTRY_VERIFY(avatar.hasPicture());
        // The centre of the avatar is where the initials would otherwise be, so pure red there
        // shows the picture has taken their place.
        QCOMPARE(avatar.grab().toImage().pixel(20, 20), 0xFFFF0000u);
    }

    void skeletonSweepsOnlyWhileShown()
    {
        QWidget window;
        window.resize(400, 100);
        auto *box = SkeletonLoader::ofWindowWidth(0.5, 20, 4, &window);
        QVERIFY(!box->isAnimating());
        window.show();
        QVERIFY(box->isAnimating());
        // The width follows the window: 0.5 of 400 is 200, and after the resize 0.5 of 600 is 300.
        QCOMPARE(box->sizeHint().width(), 200);
        window.resize(600, 100);
        QCOMPARE(box->sizeHint().width(), 300);
        box->hide();
        QVERIFY(!box->isAnimating());
    }

private:
    DesktopTheme _theme;
};

CORVESSA_TEST(GalleryTest)
#include "tst_gallery.moc"

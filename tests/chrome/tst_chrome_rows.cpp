/*
 * Checks the look and gestures of the chat list chrome by painting onto images or driving real
 * widgets, then comparing exact pixels, rectangles and signal counts. The painting tests call
 * static paint and geometry helpers without a window; the gesture tests send synthetic mouse
 * events and watch signals through QSignalSpy. Tests with a matching _data slot take their inputs
 * and expected results from its rows. The list tests reach their widgets through
 * ShellChromeGallery and wait for its window to be exposed before sending events. Colours are
 * fixed literals, so a change of theme colour has to be repeated here.
 */
#include "test_registry.h"
#include "test_support.h"
#include "theme_rows.h"
#include "widgets/desktop_chat_list_item_shell.h"
#include "widgets/desktop_chat_list_view.h"
#include "widgets/desktop_hover_chevron_button.h"
#include "widgets/desktop_typography.h"
#include "widgets/gallery/shell_chrome_gallery.h"
#include "widgets/resizable_sidebar_panel.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>

namespace {
// Paints one row over the list's plain background. The fill is opaque and ARGB32 stores colours
// unpremultiplied, so pixel() can be compared directly with a literal such as 0xFF111B21.
QImage paintRow(const ChatListRowLook &look)
{
    QImage image(300, 72, QImage::Format_ARGB32);
    image.fill(look.dark ? 0xFF111B21 : 0xFFFFFFFF);
    QPainter p(&image);
    DesktopChatListItemShell::paint(p, image.rect(), look);
    return image;
}
} // namespace

// Qt Test runs the private slots in declaration order and repeats a data-driven test once per row.
// The class has no fields, so the tests share nothing and build their own widgets and images.
class ChromeRowsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls initTestCase once before the first test, so the preload comes before anything
    // asks for a text style or paints.
    void initTestCase() { DesktopTypography::preloadNow(); }

    void rowFillsAndBar_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("unread");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<uint>("fill");
        QTest::addColumn<bool>("bar");
        QTest::newRow("dark plain") << true << false << false << false << 0xFF111B21u << false;
        // Selection outranks unread: the row gets the selected fill and loses its bar, although
        // the unread flag is still set.
        QTest::newRow("dark selected unread") << true << true << true << false << 0xFF2A3942u << false;
        QTest::newRow("dark hovered") << true << false << false << true << 0xFF1F282Eu << false;
        QTest::newRow("dark unread") << true << false << true << false << 0xFF111B21u << true;
        // Hover changes only the fill here; the bar of an unread row stays.
        QTest::newRow("dark unread hovered") << true << false << true << true << 0xFF1F282Eu << true;
        // Both selected and hovered are set, and the selected fill 0xFFE9EDEF is expected rather
        // than the hover fill 0xFFF5F5F5.
        QTest::newRow("light selected") << false << true << false << true << 0xFFE9EDEFu << false;
        QTest::newRow("light hovered") << false << false << false << true << 0xFFF5F5F5u << false;
        QTest::newRow("light unread") << false << false << true << false << 0xFFFFFFFFu << true;
    }

    void rowFillsAndBar()
    {
        QFETCH(bool, dark);
        QFETCH(bool, selected);
        QFETCH(bool, unread);
        QFETCH(bool, hovered);
        QFETCH(uint, fill);
        QFETCH(bool, bar);
        // The initialiser follows the field order selected, unread, hovered, dark, while the data
        // columns start with dark. All four are bools, so a swapped pair would still compile.
        const QImage row = paintRow({selected, unread, hovered, dark});
        // Middle of the body; the bar sits on the body's left edge from 12 px below its top.
        QCOMPARE(row.pixel(150, 36), fill);
        // With the body starting at x = 8, x = 9 is one pixel inside its left edge, and y = 36 is
        // well past the bar's 12 px start. When no bar is expected, any colour but the bar's green
        // passes.
        QCOMPARE(row.pixel(9, 36) == 0xFF25D366u, bar);
        // Outside the 8 px side margin nothing is painted.
        QCOMPARE(row.pixel(3, 36), dark ? 0xFF111B21u : 0xFFFFFFFFu);
        // The geometry helper has to agree with what was painted: it holds a rectangle exactly
        // when the green pixel is there.
        QCOMPARE(DesktopChatListItemShell::unreadBarRect(row.rect(), {selected, unread, hovered, dark}).has_value(), bar);
    }

    void rowCornerIsRounded()
    {
        const QImage row = paintRow({true, false, false, true});
        // (8, 2) is on the body's left edge near its top, where the rounding leaves the background
        // visible; (20, 14) is far enough in to show the selected fill.
        QCOMPARE(row.pixel(8, 2), 0xFF111B21u);
        QCOMPARE(row.pixel(20, 14), 0xFF2A3942u);
        // The content is inset by 18 px left and right and 12 px above and below: 300 - 36 = 264
        // and 72 - 24 = 48.
        QCOMPARE(DesktopChatListItemShell::contentRect(QRect(0, 0, 300, 72)), QRect(18, 12, 264, 48));
    }

    void avatarRingAndShadow_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("ring");
        QTest::addColumn<bool>("shadow");
        // A selected avatar has the ring in both themes but the shadow only in the light one.
        QTest::newRow("light selected") << false << true << true << true;
        QTest::newRow("dark selected") << true << true << true << false;
        QTest::newRow("light plain") << false << false << false << false;
    }

    void avatarRingAndShadow()
    {
        QFETCH(bool, dark);
        QFETCH(bool, selected);
        QFETCH(bool, ring);
        QFETCH(bool, shadow);
        const QRgb background = dark ? 0xFF111B21 : 0xFFFFFFFF;
        QImage image(64, 64, QImage::Format_ARGB32);
        image.fill(background);
        {
            // The inner scope ends the painter before the pixels are read.
            QPainter p(&image);
            DesktopListAvatar::paint(p, QPointF(8, 8), DesktopListAvatar::initialsImage(QStringLiteral("abc")), selected, dark);
        }
        // The ring lies on the circle's edge, straight left of its centre; the shadow just outside.
        QCOMPARE(image.pixel(9, 32) == 0xFF008069u, ring);
        // The shadow has no fixed colour to compare with, so any change from the background counts
        // as one.
        QCOMPARE(image.pixel(5, 33) != background, shadow);
    }

    void timeColumnChevron_data()
    {
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<bool>("hasMenu");
        QTest::addColumn<bool>("shown");
        QTest::newRow("hovered with menu") << true << true << true;
        QTest::newRow("not hovered") << false << true << false;
        QTest::newRow("no menu") << true << false << false;
    }

    void timeColumnChevron()
    {
        QFETCH(bool, hovered);
        QFETCH(bool, hasMenu);
        QFETCH(bool, shown);
        const TextStyle time = DesktopTypography::listTime(false, true);
        const QRect column = DesktopChatListTimeMenuColumn::rect(QRect(0, 0, 264, 48), time, QStringLiteral("12:41"));
        // QRect::right() is left + width - 1, so a column flush with the 264 px content ends at
        // 263.
        QCOMPARE(column.right(), 263);
        // The chevron needs both the hover and a menu; with either missing the optional is empty
        // and the size checks below are skipped.
        const auto chevron = DesktopChatListTimeMenuColumn::chevronRect(column, time, hovered, hasMenu);
        QCOMPARE(chevron.has_value(), shown);
        if (chevron) {
            QCOMPARE(chevron->size(), QSize(22, 20));
            QCOMPARE(chevron->right(), 263);
            // The chevron starts 1 px under the time's line. With right() at 263 and a width of
            // 22, its left is 242.
            QCOMPARE(chevron->top(), time.lineHeight() + 1);
        }
    }

    void bubbleChevronIgnoresThePointerWhileHidden()
    {
        QWidget bubble;
        bubble.resize(200, 80);
        auto *chevron = new DesktopHoverChevronButton(QStringLiteral("Message options"), false, true, &bubble);
        // Leaves 4 px to the bubble's right edge: 200 - 4 - 20 = 176.
        chevron->move(200 - 4 - chevron->width(), 4);
        bubble.show();
        QCOMPARE(chevron->size(), QSize(20, 20));
        QCOMPARE(chevron->accessibleName(), QStringLiteral("Message options"));
        QSignalSpy clicked(chevron, &QAbstractButton::clicked);
        QVERIFY(chevron->testAttribute(Qt::WA_TransparentForMouseEvents));
        // The button accepts the mouse as soon as it is shown, while its opacity takes time to
        // reach 1.0, hence the immediate check of the attribute and the polling one of the
        // opacity.
        chevron->setShown(true);
        QVERIFY(!chevron->testAttribute(Qt::WA_TransparentForMouseEvents));
        QTRY_COMPARE(chevron->opacity(), 1.0);
        QTest::mouseClick(chevron, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        chevron->setShown(false);
        // On hiding, the attribute is checked only once the opacity is down to 0.
        QTRY_COMPARE(chevron->opacity(), 0.0);
        QVERIFY(chevron->testAttribute(Qt::WA_TransparentForMouseEvents));
    }

    void listGesturesAndChevronPosition()
    {
        ShellChromeGallery gallery(true);
        gallery.resize(900, 500);
        gallery.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gallery));
        DesktopChatListView *list = gallery.chatList();
        QSignalSpy tapped(list, &DesktopChatListView::rowTapped);
        QSignalSpy right(list, &DesktopChatListView::rowRightClicked);
        QSignalSpy menu(list, &DesktopChatListView::rowMenuRequested);
        QSignalSpy longPress(list, &DesktopChatListView::rowLongPressed);
        // visualRect() is in viewport coordinates, so the mouse events below go to the viewport
        // and not to the list itself.
        const QRect second = list->visualRect(list->model()->index(1, 0));

        QTest::mouseMove(list->viewport(), second.center());
        QCOMPARE(list->hoveredIndex().row(), 1);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
        QCOMPARE(tapped.count(), 1);
        QCOMPARE(tapped.at(0).at(0).value<QModelIndex>().row(), 1);

        // Only a press is sent: the right-click signal has to come without waiting for the
        // release. Its second argument is the global position.
        QTest::mousePress(list->viewport(), Qt::RightButton, {}, second.center());
        QCOMPARE(right.count(), 1);
        QCOMPARE(right.at(0).at(1).toPoint(), list->viewport()->mapToGlobal(second.center()));

        // The chevron under the time of the hovered row: its bottom-right corner in window terms.
        const TextStyle time = DesktopTypography::listTime(true, true);
        const QRect content = DesktopChatListItemShell::contentRect(second);
        const QRect column = DesktopChatListTimeMenuColumn::rect(content, time, QStringLiteral("11:02"));
        // Dereferencing is fine because hovered and hasMenu are both true, the case in which
        // timeColumnChevron() expects a rectangle.
        const QRect chevron = *DesktopChatListTimeMenuColumn::chevronRect(column, time, true, true);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, chevron.center());
        QCOMPARE(menu.count(), 1);
        // QRect::bottomRight() is the last pixel inside, so (1, 1) is added to get the outer
        // corner.
        QCOMPARE(menu.at(0).at(1).toPoint(), list->viewport()->mapTo(&gallery, chevron.bottomRight() + QPoint(1, 1)));
        // The chevron lies inside the row, yet a click on it must not count as a tap as well.
        QCOMPARE(tapped.count(), 1);

        // The button stays down until the long press is reported; the release that follows must
        // not add a tap.
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, second.center());
        QTRY_COMPARE(longPress.count(), 1);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, second.center());
        QCOMPARE(tapped.count(), 1);
    }

    void sidebarDrags_data()
    {
        QTest::addColumn<QList<int>>("moves");
        QTest::addColumn<int>("finalWidth");
        QTest::newRow("far right stops at 520") << QList<int>{200} << 520;
        QTest::newRow("far left stops at 300") << QList<int>{-300} << 300;
        // The first move asks for 580 and stops at 520; the second takes 200 from there and gives
        // 320, not the starting 380.
        QTest::newRow("past the bound is lost") << QList<int>{200, -200} << 320;
        QTest::newRow("small steps") << QList<int>{10, 10, -5} << 395;
    }

    void sidebarDrags()
    {
        QFETCH(QList<int>, moves);
        QFETCH(int, finalWidth);
        QWidget host;
        host.resize(900, 400);
        auto *panel = new ResizableSidebarPanel(380, 300, 520, false, new QWidget, &host);
        host.show();
        QSignalSpy reported(panel, &ResizableSidebarPanel::widthChanged);
        QWidget *handle = panel->dragHandle();
        QVERIFY(handle && handle->isVisible());
        // The 6 px handle straddles the panel's edge, 3 px on either side, so local x = 3 is the
        // edge itself.
        QCOMPARE(handle->geometry(), QRect(380 - 3, 0, 6, panel->height()));
        const QPoint start = handle->mapToGlobal(QPoint(3, 100));
        QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(3, 100));
        int travelled = 0;
        for (int dx : moves) {
            // The handle follows the edge: the pointer's place is given in its current terms.
            travelled += dx;
            QTest::mouseMove(handle, handle->mapFromGlobal(start + QPoint(travelled, 0)));
            QVERIFY(panel->isDragging());
            // The width is reported once, on release, and never during the drag.
            QCOMPARE(reported.count(), 0);
        }
        QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFromGlobal(start + QPoint(travelled, 0)));
        QCOMPARE(reported.count(), 1);
        QCOMPARE(reported.at(0).at(0).toInt(), finalWidth);
        QCOMPARE(panel->width(), finalWidth);
        QVERIFY(!panel->isDragging());
    }

    void sidebarIgnoresParentWhileDragging()
    {
        QWidget host;
        auto *panel = new ResizableSidebarPanel(380, 300, 520, true, new QWidget, &host);
        panel->dragBy(20);
        // The drag has already brought the width from 380 to 400, and a width given by the parent
        // must not override it until endDrag().
        panel->setInitialWidth(450);
        QCOMPARE(panel->effectiveWidth(), 400);
        panel->endDrag();
        panel->setInitialWidth(450);
        QCOMPARE(panel->effectiveWidth(), 450);
        QCOMPARE(panel->width(), 450);
    }

    void galleryScreenshots_data()
    {
        addThemeRows();
    }

    void galleryScreenshots()
    {
        QFETCH(bool, dark);
        ShellChromeGallery gallery(dark);
        gallery.resize(1200, 560);
        gallery.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gallery));
        DesktopChatListView *list = gallery.chatList();
        QTest::mouseMove(list->viewport(), list->visualRect(list->model()->index(2, 0)).center());
        const QImage shot = saveScreenshot(&gallery, QStringLiteral("chrome_sidebar_") + QString::fromLatin1(QTest::currentDataTag()));
        // The sidebar's own fill beside the rows.
        const QPoint belowRows = gallery.sidebar()->mapTo(&gallery, QPoint(200, 500));
        QCOMPARE(shot.pixel(belowRows), dark ? 0xFF111B21u : 0xFFFFFFFFu);
        // The selected rail entry (World, the fourth) is accent green.
        const QWidget *rail = gallery.findChild<QWidget *>(QStringLiteral("railPreview"));
        // Entries are 48 px apart from y = 10, so the fourth starts at 10 + 144 = 154 and 22 px
        // further down is 176. The rail is looked up by its object name, which must stay
        // "railPreview".
        QCOMPARE(shot.pixel(rail->mapTo(&gallery, QPoint(10, 10 + 3 * 48 + 22))), 0xFF008069u);
    }
};

CORVESSA_TEST(ChromeRowsTest)
#include "tst_chrome_rows.moc"

/*
 * Exercises the surfaces that open over a window: glass menus and popups, centred modals and the
 * page sliding in from the right, together with the selection toolbar, the frosted panel and the
 * doodle background. Most window tests build a SurfaceWindow, open a surface on it and read the
 * open ones back through RootNavigator, whose top is the one Esc closes. Menus and modals count as
 * closed at once, whereas the slide route leaves only after its animation, so its tests poll.
 * Results are compared as rectangles, callback records and pixels, with the screenshots saved per
 * theme.
 */
#include "features/shortcuts/ui/keyboard_shortcut_handler.h"
#include "test_registry.h"
#include "test_support.h"
#include "theme_rows.h"
#include "widgets/centred_modal.h"
#include "widgets/constrained_slide_right_route.h"
#include "widgets/corvessa_doodle_background.h"
#include "widgets/desktop_glass_context_menu.h"
#include "widgets/desktop_glass_menu_surface.h"
#include "widgets/desktop_glass_panel.h"
#include "widgets/desktop_typography.h"
#include "widgets/message_selection_toolbar.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

// addColumn and QFETCH in centredModalResults() carry the optional through QVariant and need it as
// a metatype. The macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// A 1280 × 720 window in one brightness with the shortcut handler around it.
struct SurfaceWindow {
    // The palette colour shows only because autoFillBackground is switched on; it is the backdrop
    // in the screenshots. The window is shown here, so tests can open surfaces straight away.
    explicit SurfaceWindow(bool dark = false)
    {
        window.resize(1280, 720);
        QPalette pal = window.palette();
        pal.setColor(QPalette::Window, QColor::fromRgba(dark ? 0xFF0B141A : 0xFFF0F2F5));
        window.setPalette(pal);
        window.setAutoFillBackground(true);
        new KeyboardShortcutHandler(&window);
        window.show();
    }
    // The key goes to the window and not to a surface, so the shortcut handler has to find the one
    // to close.
    void escape() { QTest::keyClick(&window, Qt::Key_Escape); }
    QWidget window;
};

// Builds five entries: Reply, Forward, Copy, a divider and Delete. A given ran list records the
// labels of tapped entries and is held by pointer, so it has to outlive the menu; without it a tap
// does nothing.
QList<DesktopGlassMenuItem> sampleItems(QStringList *ran = nullptr, QWidget *window = nullptr)
{
    auto item = [=](const QString &label, ShellGlyph glyph, bool destructive = false) {
        DesktopGlassMenuItem i;
        i.label = label;
        i.icon = glyph;
        i.isDestructive = destructive;
        // The menu must be gone before the entry's action runs.
        i.onTap = [=] {
            // If a surface is still open on the window when the action runs, the label gets a
            // suffix, so a wrong order shows up as "Copy (menu open)" in the comparison.
            if (ran)
                ran->append(label + (window && RootNavigator::top(window) ? QStringLiteral(" (menu open)") : QString()));
        };
        return i;
    };
    // Forward takes a ready-made image instead of a glyph, so that both kinds of icon are in the
    // menu. It has no onTap.
    DesktopGlassMenuItem forward;
    forward.label = QStringLiteral("Forward");
    forward.iconImage = DesktopMenuIcons::forward(QColor::fromRgba(0xFF54656F));
    return {item(QStringLiteral("Reply"), ShellGlyph::reply), forward, item(QStringLiteral("Copy"), ShellGlyph::copy),
            DesktopGlassMenuItem::divider(), item(QStringLiteral("Delete"), ShellGlyph::trash, true)};
}

// The page is returned without a parent, for a modal or route to take in. The stretch keeps the
// label at the top and leaves the rest plain, which lets surfaceScreenshots() sample the page's
// fill.
QWidget *samplePage(const QString &text, bool dark)
{
    auto *page = new QWidget;
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(dark ? 0xFF111B21 : 0xFFFFFFFF));
    pal.setColor(QPalette::WindowText, QColor::fromRgba(dark ? 0xFFFFFFFF : 0xDD000000));
    page->setPalette(pal);
    auto *column = new QVBoxLayout(page);
    column->addWidget(new QLabel(text, page));
    column->addStretch(1);
    return page;
}

// The name of the current data row, used to keep the dark and light screenshots apart. In a test
// without data the tag is null and the result an empty string.
QString tag()
{
    return QString::fromLatin1(QTest::currentDataTag());
}

} // namespace

class ChromeSurfacesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { DesktopTypography::preloadNow(); }

    void contextMenuRowRunsAfterClosing()
    {
        SurfaceWindow w;
        QStringList ran;
        auto task = DesktopGlassContextMenu::showAtPosition(&w.window, w.window.mapToGlobal(QPoint(200, 150)), sampleItems(&ran, &w.window));
        // The menu is already open when showAtPosition() returns; the task is awaited only at the
        // end, after a row has closed it.
        auto *menu = qobject_cast<DesktopGlassMenuSurface *>(RootNavigator::top(&w.window));
        QVERIFY(menu);
        QVERIFY(!menu->hasReactionBar());
        // Four rows of 38 px, a 5 px separator and 8 px of padding make 165 px. With room on all
        // sides the corner is the requested point itself.
        QCOMPARE(menu->contentRect(), QRect(200, 150, 248, 8 + 4 * 38 + 5));
        QTRY_VERIFY(menu->menuPanel()->isVisible());
        const QList<DesktopGlassMenuRow *> rows = menu->menuPanel()->findChildren<DesktopGlassMenuRow *>();
        QCOMPARE(rows.size(), 5);
        // The separator is not a target; the padding between the panel's edge and the rows swallows clicks.
        QTest::mouseClick(rows.at(3), Qt::LeftButton);
        // y = 2 is above the first row, inside the panel's padding.
        QTest::mouseClick(menu->menuPanel(), Qt::LeftButton, {}, QPoint(100, 2));
        QVERIFY(!menu->isClosed());
        QTest::mouseClick(rows.at(2), Qt::LeftButton);
        // The list is compared before the task is awaited, so the action has to run within the
        // click. The missing suffix shows that the menu was gone by then.
        QCOMPARE(ran, QStringList{"Copy"});
        await(std::move(task));
        QVERIFY(!RootNavigator::top(&w.window));
    }

    void contextMenuBarrierAndReactions_data()
    {
        QTest::addColumn<QStringList>("reactions");
        QTest::addColumn<bool>("withCallback");
        QTest::addColumn<bool>("bar");
        const QStringList six{"👍", "❤️", "🔥", "😂", "😮", "👏"};
        QTest::newRow("reactions and callback") << six << true << true;
        // The bar needs both emojis and a callback to report them to; each of the two rows without
        // a bar lacks one of these.
        QTest::newRow("reactions without callback") << six << false << false;
        QTest::newRow("empty reactions") << QStringList() << true << false;
    }

    void contextMenuBarrierAndReactions()
    {
        QFETCH(QStringList, reactions);
        QFETCH(bool, withCallback);
        QFETCH(bool, bar);
        SurfaceWindow w;
        QStringList picked;
        int more = 0;
        // Left empty, the function stands for a caller without a callback.
        std::function<void(const QString &)> onReaction;
        if (withCallback)
            onReaction = [&](const QString &emoji) { picked << emoji; };
        DesktopGlassMenuSurface *menu = DesktopGlassContextMenu::open(&w.window, w.window.mapToGlobal(QPoint(300, 300)), sampleItems(),
                                                                      reactions, onReaction, [&] { ++more; });
        QCOMPARE(menu->hasReactionBar(), bar);
        // The bar is wider than the menu and sets the content width when it is there: 328 px
        // against 248.
        QCOMPARE(menu->contentRect().width(), bar ? 328 : 248);
        QCOMPARE(menu->accessibleName(), QStringLiteral("Dismiss menu"));
        if (bar) {
            QTRY_VERIFY(menu->reactionBar()->isVisible());
            const auto buttons = menu->reactionBar()->findChildren<DesktopGlassReactionButton *>();
            QCOMPARE(buttons.size(), 6);
            QTest::mouseClick(buttons.at(2), Qt::LeftButton);
            QCOMPARE(picked, QStringList{"🔥"});
            // Picking a reaction closes the menu too. The pointer can still be read here, since a
            // closed surface is deleted only when the event loop turns.
            QVERIFY(menu->isClosed());
            return;
        }
        // The surface itself is the barrier. (1000, 100) is clear of the content, which starts at
        // (300, 300) and is 248 px wide; the click closes the menu without calling either
        // callback.
        QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(1000, 100));
        QVERIFY(menu->isClosed());
        QVERIFY(picked.isEmpty());
        QCOMPARE(more, 0);
    }

    void popupPlacesUnderItsAnchor()
    {
        SurfaceWindow w;
        auto *anchor = new QPushButton(QStringLiteral("More"), &w.window);
        anchor->setGeometry(900, 20, 40, 32);
        anchor->show();
        DesktopGlassMenuSurface *popup = DesktopGlassPopup::open(anchor, &w.window, sampleItems());
        // The popup's right edge lines up with the anchor's, 900 + 40 = 940, and its top is 6 px
        // under the anchor's bottom: 20 + 32 + 6 = 58.
        QCOMPARE(popup->contentRect().topLeft(), QPoint(940 - 248, 58));
        QCOMPARE(popup->accessibleName(), QStringLiteral("Dismiss"));
        popup->dismiss();
        // This button has no parent and is never shown, so there is no place to hang the popup
        // from and the fixed point (12, 72) is used. With no parent to delete it, the test does so
        // itself.
        auto *hidden = new QPushButton(QStringLiteral("Hidden"));
        DesktopGlassMenuSurface *fallback = DesktopGlassPopup::open(hidden, &w.window, sampleItems());
        QCOMPARE(fallback->contentRect().topLeft(), QPoint(12, 72));
        delete hidden;
    }

    void centredModalResults_data()
    {
        QTest::addColumn<QString>("close");
        QTest::addColumn<std::optional<int>>("expected");
        // Only finishWith() yields a value; the three ways of dismissing the modal yield an empty
        // optional.
        QTest::newRow("value") << "value" << std::optional<int>(42);
        QTest::newRow("close button") << "button" << std::optional<int>();
        QTest::newRow("barrier") << "barrier" << std::optional<int>();
        QTest::newRow("escape") << "escape" << std::optional<int>();
    }

    void centredModalResults()
    {
        QFETCH(QString, close);
        QFETCH(std::optional<int>, expected);
        SurfaceWindow w;
        QWidget *screen = samplePage(QStringLiteral("Contacts"), false);
        auto task = showDesktopCenterModal<int>(&w.window, QStringLiteral("Contacts"), screen, 480, 0.7);
        CentredModal *modal = CentredModal::topOf(&w.window);
        QVERIFY(modal);
        const QWidget *panel = modal->content();
        QCOMPARE(panel->width(), 480);
        // The height share limits the card: 0.7 × 720 = 504.
        QVERIFY(panel->height() <= 504);
        if (close == QLatin1String("value"))
            CentredModal::enclosing(screen)->finishWith(42);
        else if (close == QLatin1String("button"))
            modal->findChild<QAbstractButton *>(QStringLiteral("modalCloseButton"))->click();
        else if (close == QLatin1String("barrier"))
            QTest::mouseClick(modal, Qt::LeftButton, {}, QPoint(5, 5));
        else
            w.escape();
        QCOMPARE(await(std::move(task)), expected);
        QVERIFY(!CentredModal::topOf(&w.window));
    }

    void centredModalKeepsToTheWindow()
    {
        SurfaceWindow w;
        w.window.resize(900, 600);
        auto *tall = samplePage(QStringLiteral("Tall"), true);
        tall->setMinimumHeight(2000);
        CentredModal *modal = openDesktopCenterModal(&w.window, QStringLiteral("Tall"), tall, 640, 0.88);
        const QRect card = modal->content()->geometry();
        QCOMPARE(card.width(), 640);
        // 0.88 × 600 = 528, far less than the 2000 px the screen asks for.
        QVERIFY(card.height() <= 528);
        w.window.resize(600, 500);
        // The open card has to follow the resize: at least 64 px of the width stay free, and the
        // height limit becomes 0.88 × 500 = 440.
        QVERIFY(modal->content()->width() <= 600 - 64);
        QVERIFY(modal->content()->height() <= 440);
        // The screen keeps the height it needs and scrolls inside the card.
        QCOMPARE(tall->height(), 2000);
        auto *scroll = modal->content()->findChild<QScrollArea *>();
        QVERIFY(scroll && scroll->isAncestorOf(tall));
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
    }

    void slideRouteGeometry()
    {
        // pageLeft() turns the animation value into the page's left edge: at 0 the page is just
        // outside the window, at 1 it shows its full 880 px, 1280 - 880 = 400.
        QCOMPARE(ConstrainedSlideRightRoute::pageLeft(0.0, 1280), 1280);
        QCOMPARE(ConstrainedSlideRightRoute::pageLeft(1.0, 1280), 400);
        SurfaceWindow w;
        auto *page = samplePage(QStringLiteral("Media"), false);
        ConstrainedSlideRightRoute *route = ConstrainedSlideRightRoute::push(&w.window, page);
        // coveredRect() gives the final place from the start, while the page's own geometry gets
        // there only when the animation reaches 1.0.
        QCOMPARE(route->coveredRect(), QRect(400, 0, 880, 720));
        QTRY_COMPARE(route->animationValue(), 1.0);
        QCOMPARE(page->geometry(), QRect(400, 0, 880, 720));
        // Beside a 64 px rail, a 520 px sidebar loses its right 184 px; a 300 px one stays whole.
        QCOMPARE(64 + 520 - route->coveredRect().left(), 184);
        QCOMPARE(route->coveredRect().left() - (64 + 300), 36);
        ConstrainedSlideRightRoute::enclosing(page)->pop();
        // pop() only starts the way out. The route is not closed yet, and the stack empties once
        // the animation is over.
        QVERIFY(!route->isClosed());
        QTRY_VERIFY(RootNavigator::stack(&w.window).isEmpty());
    }

    void escapeClosesInStackOrder()
    {
        SurfaceWindow w;
        openDesktopCenterModal(&w.window, QStringLiteral("Settings"), samplePage(QStringLiteral("Settings"), false), 600, 0.88);
        // A closed surface deletes itself once the event loop turns: watch it through a QPointer.
        QPointer<ConstrainedSlideRightRoute> route = ConstrainedSlideRightRoute::push(&w.window, samplePage(QStringLiteral("Search"), false));
        // Opened last, the menu is on top of the route, which lies over the modal. The three Esc
        // presses must close them in that order.
        DesktopGlassMenuSurface *menu = DesktopGlassContextMenu::open(&w.window, w.window.mapToGlobal(QPoint(600, 300)), sampleItems());
        QCOMPARE(RootNavigator::stack(&w.window).size(), 3);
        w.escape();
        QVERIFY(menu->isClosed());
        QCOMPARE(RootNavigator::top(&w.window), route.data());
        w.escape();
        // The route slides out first, so this polls; by the time it succeeds the route may already
        // be deleted, which the null QPointer covers.
        QTRY_VERIFY(!route || route->isClosed());
        QVERIFY(qobject_cast<CentredModal *>(RootNavigator::top(&w.window)));
        w.escape();
        QVERIFY(!RootNavigator::top(&w.window));
        // With nothing open, Esc is not handled and closes nothing.
        w.escape();
    }

    void selectionToolbar_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("withForward");
        QTest::newRow("zero") << 0 << true;
        QTest::newRow("three") << 3 << true;
        QTest::newRow("three without forward") << 3 << false;
    }

    void selectionToolbar()
    {
        QFETCH(int, count);
        QFETCH(bool, withForward);
        QStringList calls;
        // Both branches are spelled out as std::function because a lambda and an empty function
        // have no common type for the conditional. The empty one means no forward pill.
        MessageSelectionToolbar bar(
            count, [&] { calls << "cancel"; }, withForward ? std::function<void()>([&] { calls << "forward"; }) : std::function<void()>(),
            [&] { calls << "delete"; });
        bar.resize(600, 48);
        bar.show();
        QCOMPARE(bar.forwardPill() != nullptr, withForward);
        if (!withForward)
            QCOMPARE(bar.deletePill()->x(), 0);
        QCOMPARE(bar.deletePill()->showsCount(), count > 0);
        QCOMPARE(bar.deletePill()->isEnabled(), count > 0);
        if (bar.forwardPill())
            QTest::mouseClick(bar.forwardPill(), Qt::LeftButton);
        // The pills are clicked even at count 0: being disabled they must swallow the click, so
        // only "cancel" is recorded.
        QTest::mouseClick(bar.deletePill(), Qt::LeftButton);
        QTest::mouseClick(bar.cancelButton(), Qt::LeftButton);
        QStringList expected;
        if (count > 0 && withForward)
            expected << "forward";
        if (count > 0)
            expected << "delete";
        expected << "cancel";
        QCOMPARE(calls, expected);
        // Flips between empty and filled, 3 to 0 or 0 to 2, to see the pill follow a later change;
        // the original count is put back before the grab.
        bar.setSelectedCount(count > 0 ? 0 : 2);
        QCOMPARE(bar.deletePill()->isEnabled(), count == 0);
        QCOMPARE(bar.deletePill()->showsCount(), count == 0);
        bar.setSelectedCount(count);
        const QImage shot = bar.grab().toImage();
        // A disabled pill is the accent blue at 45 %, lighter over the bar's background.
        QCOMPARE(shot.pixel(bar.deletePill()->geometry().topLeft() + QPoint(4, 12)) == 0xFF3390ECu, count > 0);
    }

    void frostedPanelBlursWhatIsBehind()
    {
        QWidget window;
        window.resize(400, 200);
        auto *left = new QWidget(&window);
        left->setGeometry(0, 0, 200, 200);
        left->setAutoFillBackground(true);
        QPalette red = left->palette();
        red.setColor(QPalette::Window, Qt::red);
        left->setPalette(red);
        auto *right = new QWidget(&window);
        right->setGeometry(200, 0, 200, 200);
        right->setAutoFillBackground(true);
        QPalette blue = right->palette();
        blue.setColor(QPalette::Window, Qt::blue);
        right->setPalette(blue);
        // Created last, the panel is stacked above both halves. It covers x from 100 to 300, with
        // the seam at x = 200 in its middle.
        auto *panel = new DesktopGlassPanel(true, 16, false, false, &window);
        panel->setGeometry(100, 50, 200, 100);
        window.show();
        // The capture comes after show(), so that there is a laid-out window behind the panel to
        // grab.
        panel->captureBackdrop();
        QVERIFY(panel->hasBackdrop());
        const QImage shot = window.grab().toImage();
        // Across the seam the backdrop is smeared: red and blue both show in the middle.
        const QColor middle = shot.pixelColor(200, 100);
        QVERIFY2(middle.red() > 40 && middle.blue() > 40, qPrintable(middle.name()));
        // A solid panel grabs nothing.
        DesktopGlassPanel solid(true, 16, true, true, &window);
        solid.captureBackdrop();
        QVERIFY(!solid.hasBackdrop());
    }

    void doodleCoversEdges_data()
    {
        addThemeRows();
    }

    void doodleCoversEdges()
    {
        QFETCH(bool, dark);
        // Sixteen bits a channel: the pattern is far too faint for eight.
        QImage area(1280, 720, QImage::Format_RGBA64_Premultiplied);
        area.fill(Qt::transparent);
        {
            QPainter p(&area);
            CorvessaDoodleBackground::paintArea(p, area.rect(), dark);
        }
        // Circles of radius 22 round (x + 16, y + 16) for x, y = -20 + 80k: (76, 76) is the
        // middle of one, left blank; (98, 76) lies on its ring.
        const QRgba64 blank = area.pixelColor(76, 76).rgba64();
        auto inked = [&](int x, int y) { return area.pixelColor(x, y).rgba64() != blank; };
        QVERIFY(inked(98, 76));
        // The circle starting at x = 1260 has its centre at 1276, so its ring crosses the last
        // column, 1279; likewise one centred at y = 716 crosses row 719. Pieces cut off by the
        // edge therefore have to be drawn. One inked pixel per edge is enough.
        bool rightEdge = false;
        bool bottomEdge = false;
        for (int i = 0; i < 720 && !rightEdge; ++i)
            rightEdge = inked(1279, i);
        for (int i = 0; i < 1280 && !bottomEdge; ++i)
            bottomEdge = inked(i, 719);
        QVERIFY(rightEdge);
        QVERIFY(bottomEdge);
    }

    void doodleOverlay_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("dragging");
        QTest::addColumn<uint>("expected");
        // Surface 0xFF1F2C34 (dark) / white (light); scaffold 0xFFECE5DD for light.
        QTest::newRow("dark") << true << false << 0x4D1F2C34u;
        QTest::newRow("dark dragging") << true << true << 0xB31F2C34u;
        // The light overlay mixes about 42 % of the scaffold into the white surface. For red, 255
        // - 0.42 × (255 - 236) gives 247, or 0xF7. The alpha is about 28 %, or 36 % while
        // dragging.
        QTest::newRow("light") << false << false << 0x47F7F4F1u;
        QTest::newRow("light dragging") << false << true << 0x5CF7F4F1u;
    }

    void doodleOverlay()
    {
        QFETCH(bool, dark);
        QFETCH(bool, dragging);
        QFETCH(uint, expected);
        const QColor surface = QColor::fromRgba(dark ? 0xFF1F2C34 : 0xFFFFFFFF);
        QCOMPARE(CorvessaDoodleBackground::chatMessageAreaOverlay(surface, QColor::fromRgba(0xFFECE5DD), dark, dragging).rgba(), expected);
    }

    void surfaceScreenshots_data()
    {
        addThemeRows();
    }

    void surfaceScreenshots()
    {
        QFETCH(bool, dark);
        SurfaceWindow w(dark);
        new CorvessaDoodleBackground(dark, &w.window);
        QCoreApplication::processEvents();
        saveScreenshot(&w.window, QStringLiteral("chrome_doodle_") + tag());

        // The requested point is 10 px from the right edge and 20 px from the bottom, too close
        // for a 328 px wide menu. It has to be moved inward; unmoved, the point sampled below
        // would fall outside the picture.
        DesktopGlassMenuSurface *menu = DesktopGlassContextMenu::open(
            &w.window, w.window.mapToGlobal(QPoint(1270, 700)), sampleItems(), {"👍", "❤️", "🔥", "😂", "😮", "👏"}, [](const QString &) {},
            [] {});
        QTRY_VERIFY(menu->menuPanel()->isVisible());
        const QImage withMenu = saveScreenshot(&w.window, QStringLiteral("chrome_context_menu_") + tag());
        const QPoint inside = menu->contentRect().bottomLeft() + QPoint(120, -10);
        QCOMPARE(withMenu.pixel(inside), dark ? 0xFF202C33u : 0xFFFFFFFFu);
        // Each surface is closed before the next one opens, so that a screenshot shows one at a
        // time.
        menu->dismiss();

        auto *anchor = new QPushButton(QStringLiteral("New chat"), &w.window);
        anchor->setGeometry(360, 20, 100, 32);
        anchor->show();
        DesktopGlassMenuSurface *popup = DesktopGlassPopup::open(anchor, &w.window, sampleItems());
        QTRY_VERIFY(popup->menuPanel()->isVisible());
        saveScreenshot(&w.window, QStringLiteral("chrome_popup_") + tag());
        popup->dismiss();

        auto *action = new QPushButton(QStringLiteral("Edit"));
        openDesktopCenterModal(&w.window, QStringLiteral("Broadcast lists"), samplePage(QStringLiteral("No broadcast lists yet"), dark), 560, 0.7,
                               {action});
        saveScreenshot(&w.window, QStringLiteral("chrome_centred_modal_") + tag());
        RootNavigator::maybePop(&w.window);

        ConstrainedSlideRightRoute *route = ConstrainedSlideRightRoute::push(&w.window, samplePage(QStringLiteral("Search in chat"), dark));
        // Waits for the slide to end, since an earlier grab would catch the page on its way. (600,
        // 400) is then inside the page, which starts at x = 400, and well below its label.
        QTRY_COMPARE(route->animationValue(), 1.0);
        const QImage slid = saveScreenshot(&w.window, QStringLiteral("chrome_slide_page_") + tag());
        QCOMPARE(slid.pixel(600, 400), dark ? 0xFF111B21u : 0xFFFFFFFFu);
    }
};

CORVESSA_TEST(ChromeSurfacesTest)
#include "tst_chrome_surfaces.moc"

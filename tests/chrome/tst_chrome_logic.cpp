/*
 * Checks the pure layout and state logic behind the window chrome: pixel placement of the glass
 * menu and popup, batch selection, and the entries of the side rail. No widget is created; each
 * test passes plain values to a helper and compares the returned rectangle, list or flag. Most
 * tests come as a pair, with a _data slot that fills a table and a slot of the same name that
 * QtTest runs once per row. The rail tests share two small helpers that boil a list of entries
 * down to labels. The selection tests also count signals, so the number of announcements is part
 * of what is fixed here.
 */
#include "test_registry.h"
#include "widgets/batch_selection_manager.h"
#include "widgets/desktop_glass_placement.h"
#include "widgets/desktop_glass_popup.h"
#include "widgets/side_nav_model.h"

#include <QSignalSpy>
#include <QTest>

// Test tables store their cells through Qt's meta-type system, so the custom types used as columns
// are declared to it here, outside the anonymous namespace.
Q_DECLARE_METATYPE(SideNavInputs)
Q_DECLARE_METATYPE(std::optional<QRect>)

namespace {
// Sets the label and leaves the other fields at their defaults, which is enough for the height
// estimate.
DesktopGlassMenuItem row(const QString &label)
{
    DesktopGlassMenuItem item;
    item.label = label;
    return item;
}

QStringList labels(const QList<SideNavEntry> &entries)
{
    QStringList out;
    for (const SideNavEntry &e : entries)
        out << e.label;
    return out;
}

// Gathers the selected entries from the sections and from the separate settings entry, then joins
// them with commas. The result is empty when nothing is selected, and two entries selected at once
// would give something like "Chats,Settings", so one comparison also catches a double selection.
QString selectedLabel(const SideNavInputs &inputs)
{
    QList<SideNavEntry> all = SideNavModel::sectionEntries(inputs);
    all.append(SideNavModel::settingsEntry(inputs.currentRoute));
    QStringList picked;
    for (const SideNavEntry &e : all)
        if (e.selected)
            picked << e.label;
    return picked.join(u',');
}
} // namespace

// QtTest finds the tests by listing the private slots, so a new test has to be declared in this
// section to run. A slot ending in _data is not a test itself but the table for its namesake.
class ChromeLogicTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void menuHeightEstimate()
    {
        const QList<DesktopGlassMenuItem> items{row(QStringLiteral("Reply")), row(QStringLiteral("Copy")), DesktopGlassMenuItem::divider(),
                                                row(QStringLiteral("Delete"))};
        // The empty list measures 8, so the three rows and the divider together account for the
        // other 119 px. The placement tests below use the same 127 as their menu height.
        QCOMPARE(DesktopGlassPlacement::menuHeight(items), 127);
        QCOMPARE(DesktopGlassPlacement::menuHeight({}), 8);
    }

    // Expected rectangles are written out as sums where that shows the rule: menu width 248
    // without reactions, and a margin of 8 px to the window edges. The pointer is the preferred
    // top-left corner.
    void contextMenuPlacement_data()
    {
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("reactions");
        QTest::addColumn<QRect>("expected");
        const QSize w(1280, 720);
        QTest::newRow("room everywhere") << QPoint(100, 100) << w << false << QRect(100, 100, 248, 127);
        // Starting at x 1200 the menu would end at 1448, past the 1280 px window, so it is pushed
        // left to 1280 - 248 - 8 = 1024.
        QTest::newRow("near right edge") << QPoint(1200, 100) << w << false << QRect(1280 - 248 - 8, 100, 248, 127);
        // Opening downward would reach 700 + 127 = 827 in a 720 px window, so the bottom edge goes
        // to the pointer instead and the top lands at 573.
        QTest::newRow("near bottom opens upward") << QPoint(100, 700) << w << false << QRect(100, 700 - 127, 248, 127);
        // Opening upward from 719 would put the top at 592 and the bottom at 719, inside the 8 px
        // margin. The top is therefore held at 720 - 127 - 8 = 585.
        QTest::newRow("bottom-right corner") << QPoint(1279, 719) << w << false << QRect(1024, 585, 248, 127);
        // Downward the menu would end at 257 in a 200 px window, and upward it would start at 130
        // - 127 = 3, so the top is clamped to 8.
        QTest::newRow("upward never above 8") << QPoint(100, 130) << QSize(1280, 200) << false << QRect(100, 8, 248, 127);
        // The caller still passes 127 as the height; with reactions the result is 56 px taller
        // (183) and 80 px wider (328), and both edges are computed from the larger size: x 944, y
        // 517.
        QTest::newRow("with reactions") << QPoint(1200, 700) << w << true << QRect(1280 - 328 - 8, 700 - 183, 328, 183);
        QTest::newRow("left of 8 clamps") << QPoint(2, 2) << w << false << QRect(8, 8, 248, 127);
        // A window smaller than the menu plus 16 keeps it 8 px from the top and the left.
        QTest::newRow("window too short") << QPoint(50, 60) << QSize(1280, 100) << false << QRect(50, 8, 248, 127);
        QTest::newRow("window too narrow") << QPoint(100, 60) << QSize(200, 720) << false << QRect(8, 60, 248, 127);
    }

    void contextMenuPlacement()
    {
        QFETCH(QPoint, pointer);
        QFETCH(QSize, window);
        QFETCH(bool, reactions);
        QFETCH(QRect, expected);
        QCOMPARE(DesktopGlassPlacement::contextMenuRect(pointer, window, 127, reactions), expected);
    }

    // The popup hangs under its anchor: right edges line up, and the top sits 6 px below the
    // anchor's bottom, for example 20 + 32 + 6 = 58. An absent anchor and an empty one both fall
    // back to the fixed point (12, 72).
    void popupPlacement_data()
    {
        QTest::addColumn<std::optional<QRect>>("anchor");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("not laid out") << std::optional<QRect>() << QPoint(12, 72);
        QTest::newRow("empty box") << std::optional<QRect>(QRect(40, 40, 0, 0)) << QPoint(12, 72);
        QTest::newRow("right edges aligned") << std::optional<QRect>(QRect(400, 20, 32, 32)) << QPoint(432 - 248, 58);
        // Lining up the right edges would give 42 - 248 = -206, so x is clamped to 8.
        QTest::newRow("left clamped") << std::optional<QRect>(QRect(10, 20, 32, 32)) << QPoint(8, 58);
        // The anchor ends at 1292, beyond the window, which would give x 1044; the clamp holds it
        // at 1024, leaving 8 px to the right of the 248 px popup.
        QTest::newRow("right clamped") << std::optional<QRect>(QRect(1260, 20, 32, 32)) << QPoint(1280 - 256, 58);
        // The top would be 700 + 32 + 6 = 738. It is limited to 720 - 8 = 712, a clamp on the top
        // edge alone that takes no account of the popup's height.
        QTest::newRow("bottom clamped") << std::optional<QRect>(QRect(400, 700, 32, 32)) << QPoint(184, 712);
    }

    void popupPlacement()
    {
        QFETCH(std::optional<QRect>, anchor);
        QFETCH(QPoint, expected);
        QCOMPARE(DesktopGlassPlacement::popupTopLeft(anchor, QSize(1280, 720)), expected);
    }

    void selectionToggles()
    {
        BatchSelectionManager<qint64> manager;
        // The spy has to be connected before the first toggle, or the counts below would miss it.
        QSignalSpy changed(&manager, &BatchSelectionNotifier::changed);
        manager.toggleSelection(5);
        manager.toggleSelection(9);
        manager.toggleSelection(5);
        QCOMPARE(manager.selectedItems(), QList<qint64>{9});
        QVERIFY(manager.isSelectionMode());
        // One signal per toggle so far: the first toggle also turns selection mode on, but without
        // a second announcement.
        QCOMPARE(changed.count(), 3);
        manager.toggleSelection(9);
        QVERIFY(!manager.isSelectionMode());
        QCOMPARE(manager.selectedCount(), 0);
        // The last removal announces twice: leaving selection mode, then the toggle itself.
        QCOMPARE(changed.count(), 5);
    }

    void selectionKeepsOrder()
    {
        BatchSelectionManager<qint64> manager;
        for (qint64 id : {7, 3, 11})
            manager.toggleSelection(id);
        // Items come back in the order they were toggled, not sorted by value.
        QCOMPARE(manager.selectedItems(), (QList<qint64>{7, 3, 11}));
        QVERIFY(manager.isSelected(3));
        QVERIFY(!manager.isSelected(4));
        manager.exitSelectionMode();
        QVERIFY(manager.selectedItems().isEmpty());
        // Selection mode is a state of its own and not just a non-empty selection: it can be
        // entered with nothing selected, while leaving it empties the list.
        manager.enterSelectionMode();
        QVERIFY(manager.isSelectionMode());
        QCOMPARE(manager.selectedCount(), 0);
    }

    // The expected lists fix the order as well as the presence of entries. Chats, Status, World
    // and Calls appear in each row; the others slot in at their own places when enabled.
    void railEntriesByFlags_data()
    {
        QTest::addColumn<SideNavInputs>("inputs");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("no flags loaded") << SideNavInputs{} << QStringList{"Chats", "Status", "World", "Calls"};
        SideNavInputs all;
        all.channelsEnabled = all.emailChatEnabled = all.advancedAiEnabled = all.liveBroadcastEnabled = true;
        all.profileHasUsername = true;
        QTest::newRow("every flag")
            << all << QStringList{"Chats", "Status", "Channels", "World", "Mail", "Corvessa AI", "Live", "Calls"};
        // Mail needs both its flag and a username on the profile. This row takes away just the
        // username and the last one turns on just those two inputs, so Mail is seen to depend on
        // nothing else.
        SideNavInputs noUsername = all;
        noUsername.profileHasUsername = false;
        QTest::newRow("mail without username") << noUsername
                                               << QStringList{"Chats", "Status", "Channels", "World", "Corvessa AI", "Live", "Calls"};
        SideNavInputs mailOnly;
        mailOnly.emailChatEnabled = mailOnly.profileHasUsername = true;
        QTest::newRow("mail with username") << mailOnly << QStringList{"Chats", "Status", "World", "Mail", "Calls"};
    }

    void railEntriesByFlags()
    {
        QFETCH(SideNavInputs, inputs);
        QFETCH(QStringList, expected);
        QCOMPARE(labels(SideNavModel::sectionEntries(inputs)), expected);
    }

    // Chats is matched exactly, so "/chats/12" selects nothing, while Channels, Settings and Live
    // also stay selected on longer routes beneath them.
    void railSelectionByRoute_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("selected");
        QTest::newRow("chats") << "/chats" << "Chats";
        QTest::newRow("chats longer") << "/chats/12" << "";
        QTest::newRow("channels") << "/channels" << "Channels";
        QTest::newRow("channels longer") << "/channels/7/info" << "Channels";
        QTest::newRow("settings") << "/settings" << "Settings";
        QTest::newRow("settings longer") << "/settings/privacy" << "Settings";
        QTest::newRow("live longer") << "/live-broadcast/3" << "Live";
        QTest::newRow("world") << "/world" << "World";
        QTest::newRow("unknown") << "/contacts" << "";
    }

    void railSelectionByRoute()
    {
        QFETCH(QString, route);
        QFETCH(QString, selected);
        SideNavInputs inputs;
        // Without these flags the Channels and Live entries would not be in the list, and their
        // rows would report no selection.
        inputs.channelsEnabled = inputs.liveBroadcastEnabled = true;
        inputs.currentRoute = route;
        QCOMPARE(selectedLabel(inputs), selected);
    }

    // The count is capped at "99+" from 100 on and empty at zero. Being selected hides the Chats
    // badge and the Status dot, each for its own entry: with "/status" open, Chats still shows
    // "3".
    void railBadges_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<int>("unread");
        QTest::addColumn<bool>("unviewed");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<bool>("dot");
        QTest::newRow("hundred") << "/world" << 100 << false << "99+" << false;
        QTest::newRow("ninety-nine") << "/world" << 99 << false << "99" << false;
        QTest::newRow("zero") << "/world" << 0 << false << "" << false;
        QTest::newRow("chats selected") << "/chats" << 12 << false << "" << false;
        QTest::newRow("status dot") << "/chats" << 0 << true << "" << true;
        QTest::newRow("status selected") << "/status" << 3 << true << "3" << false;
    }

    void railBadges()
    {
        QFETCH(QString, route);
        QFETCH(int, unread);
        QFETCH(bool, unviewed);
        QFETCH(QString, badge);
        QFETCH(bool, dot);
        SideNavInputs inputs;
        inputs.currentRoute = route;
        inputs.unreadTotal = unread;
        inputs.statusHasUnviewed = unviewed;
        const QList<SideNavEntry> entries = SideNavModel::sectionEntries(inputs);
        // The optional flags are left off, so positions 0 and 1 are Chats and Status.
        QCOMPARE(entries.at(0).badge, badge);
        QCOMPARE(entries.at(1).statusDot, dot);
    }

    void sectionRoutes()
    {
        // The route doubles as the failure message, since one loop covers them all and the line
        // number alone would not say which failed.
        for (const char *route : {"/chats", "/status", "/channels", "/world", "/mail", "/ai", "/live-broadcast", "/calls", "/settings"})
            QVERIFY2(SideNavModel::isSectionRoute(QString::fromLatin1(route)), route);
        QVERIFY(!SideNavModel::isSectionRoute(QStringLiteral("/contacts")));
        // Stricter than the selection rule: "/channels/4" keeps Channels selected in the rail but
        // is not itself a section route.
        QVERIFY(!SideNavModel::isSectionRoute(QStringLiteral("/channels/4")));
    }
};

// The class has Q_OBJECT and is declared in a .cpp file, so its moc output must be included here,
// after the class.
CORVESSA_TEST(ChromeLogicTest)
#include "tst_chrome_logic.moc"

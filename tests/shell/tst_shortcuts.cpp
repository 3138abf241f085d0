/*
 * Tests the shortcuts card, the key handler that opens and closes it, and the hint that points to
 * it. ShortcutFixture supplies a shown window with a text field and a handler, and top() tells
 * which modal is open, null meaning none. Tests send keys or clicks, then look at top() and at
 * child widgets found by object name, so those names are part of what the tests rely on. Some
 * tests also sample pixels from a screenshot to check the theme's colours.
 */
#include "features/shortcuts/ui/desktop_shortcuts_hint.h"
#include "features/shortcuts/ui/keyboard_shortcut_handler.h"
#include "features/shortcuts/ui/keyboard_shortcuts_dialog.h"
#include "test_registry.h"
#include "test_support.h"
#include "theme_rows.h"
#include "widgets/centred_modal.h"
#include "widgets/desktop_theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A window with a text field, wrapped by the shortcut handler.
struct ShortcutFixture {
    TestSandbox sandbox;
    QWidget window;
    // Field and handler are owned by the window through Qt's parent link, so nothing deletes them
    // here. They must stay declared after the window they are given, and the sandbox before it, so
    // that it outlives the widgets.
    QLineEdit *field = new QLineEdit(&window);
    KeyboardShortcutHandler *handler = new KeyboardShortcutHandler(&window);

    ShortcutFixture()
    {
        window.resize(1000, 700);
        window.show();
    }
    CentredModal *top() { return CentredModal::topOf(&window); }
};

} // namespace

class ShortcutsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each chord is on one row, and the footer names the card's own chord as its row does.
    void cardNamesEachChordOnce()
    {
        ShortcutFixture f;
        KeyboardShortcutsDialog::open(&f.window);
        QWidget *card = f.top()->content();
        QStringList chips;
        for (const QLabel *chip : card->findChildren<QLabel *>(QStringLiteral("keyChip")))
            chips << chip->text();
        QCOMPARE(chips.size(), 20);
        // A set drops duplicates, so equal sizes mean that no chord is shown twice among the 20
        // chips.
        QCOMPARE(QSet<QString>(chips.cbegin(), chips.cend()).size(), chips.size());
        QCOMPARE(chips.count(QStringLiteral("Ctrl + E")), 1);
        QStringList sections;
        for (const QLabel *title : card->findChildren<QLabel *>(QStringLiteral("sectionTitle")))
            sections << title->text();
        QCOMPARE(sections, (QStringList{"General", "Navigation", "Messaging", "Text Formatting", "Media"}));
        QCOMPARE(KeyboardShortcutsDialog::items().constFirst().keys, QStringLiteral("Ctrl + Shift + /"));
        QCOMPARE(card->findChild<QLabel *>(QStringLiteral("footer"))->text(),
                 QStringLiteral("Tip: Press Ctrl + Shift + / anytime to view these shortcuts"));
    }

    void handlerKeys_data()
    {
        QTest::addColumn<bool>("fromField");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("opens");
        // Keys and modifiers travel through the table as plain int and are cast back in
        // handlerKeys().
        const int ctrlShift = int(Qt::ControlModifier | Qt::ShiftModifier);
        QTest::newRow("ctrl shift slash on the window") << false << int(Qt::Key_Slash) << ctrlShift << true;
        // On many keyboard layouts Shift with the slash key arrives as a question mark, so the
        // handler must accept both keys. This row also shows that the chord works while a text
        // field is the target.
        QTest::newRow("ctrl shift question from a text field") << true << int(Qt::Key_Question) << ctrlShift << true;
        QTest::newRow("ctrl slash alone") << false << int(Qt::Key_Slash) << int(Qt::ControlModifier) << false;
        // One modifier too many must not match: the chord is exactly Ctrl and Shift.
        QTest::newRow("ctrl alt shift slash") << false << int(Qt::Key_Slash) << int(ctrlShift | Qt::AltModifier) << false;
        QTest::newRow("escape with nothing open") << false << int(Qt::Key_Escape) << 0 << false;
    }
    void handlerKeys()
    {
        QFETCH(bool, fromField);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        ShortcutFixture f;
        QWidget *target = fromField ? static_cast<QWidget *>(f.field) : &f.window;
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // QTEST compares with the "opens" column of the current row directly, which is why that
        // column is not fetched above.
        QTEST(f.top() != nullptr, "opens");
        if (f.top())
            QVERIFY(qobject_cast<KeyboardShortcutsDialog *>(f.top()->content()));
    }

    void escapeClosesOnlyWhatMayBeClosed()
    {
        ShortcutFixture f;
        QTest::keyClick(&f.window, Qt::Key_Slash, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(f.top());
        // A key repeat never closes the card; a real press of Esc from the window does.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
        // Sent by hand because keyClick() cannot mark a press as a repeat; that is the last
        // argument of the event. sendEvent() does not take ownership, so the event may live on the
        // stack.
        QCoreApplication::sendEvent(&f.window, &repeat);
        QVERIFY(f.top());
        QTest::keyClick(&f.window, Qt::Key_Escape);
        QVERIFY(!f.top());

        // A card that must stay (a required update) stays.
        auto *blocking = CentredModal::open(&f.window, new QLabel(QStringLiteral("must stay")), false);
        QTest::keyClick(&f.window, Qt::Key_Escape);
        // Esc is tried on the window and on the modal itself, since a key may reach either; the
        // false passed to open() must hold for both.
        QTest::keyClick(blocking, Qt::Key_Escape);
        QCOMPARE(f.top(), blocking);
    }

    void cardClosesWithItsButtonAndStaysWithinLimits()
    {
        ShortcutFixture f;
        // Made low before the card opens, so that its content cannot fit in the height.
        f.window.resize(1000, 420);
        KeyboardShortcutsDialog::open(&f.window);
        QWidget *card = f.top()->content();
        QCOMPARE(card->width(), 700);
        QVERIFY(card->height() <= 420);
        // The body scrolls in a low window; the footer stays in view.
        auto *footer = card->findChild<QLabel *>(QStringLiteral("footer"));
        QVERIFY(footer->isVisibleTo(card) && footer->geometry().bottom() <= card->height());
        // A maximum above 0 means that the content is taller than the visible area, so there is
        // something to scroll.
        QVERIFY(card->findChild<QScrollArea *>()->verticalScrollBar()->maximum() > 0);
        QTest::mouseClick(card->findChild<QPushButton *>(QStringLiteral("closeButton")), Qt::LeftButton);
        QVERIFY(!f.top());
    }

    void cardPictures_data()
    {
        addThemeRows();
    }
    void cardPictures()
    {
        const ThemeRow theme = useThemeRow();
        ShortcutFixture f;
        KeyboardShortcutsDialog::open(&f.window);
        const QImage picture = saveScreenshot(&f.window, theme.picture(QStringLiteral("shortcuts_classic")));
        const QPoint inside = f.top()->content()->geometry().topLeft() + QPoint(4, 4);
        // rgb() carries the alpha value in its top byte; the mask leaves only red, green and blue
        // to compare.
        QCOMPARE(picture.pixelColor(inside).rgb() & 0xFFFFFF, theme.dark ? 0x1E1E1Eu : 0xFFFFFFu);
    }

    void hintIsDismissedForGood_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("cardOpened");
        QTest::newRow("view") << "hintView" << true;
        QTest::newRow("cross") << "hintDismiss" << false;
    }
    void hintIsDismissedForGood()
    {
        QFETCH(QString, button);
        ShortcutFixture f;
        auto *pane = new QWidget(&f.window);
        pane->setGeometry(0, 0, 800, 600);
        pane->show();
        auto *hint = new DesktopShortcutsHint(f.sandbox.prefs(), pane);
        QVERIFY(hint->isVisibleTo(pane));
        QCOMPARE(hint->geometry().left(), 16);
        // QRect::bottom() is the last row inside the rectangle, one less than top plus height.
        // With a pane 600 high and a margin of 16 the result is 583.
        QCOMPARE(hint->geometry().bottom(), 600 - 16 - 1);
        if (button == QLatin1String("hintView")) {
            const QImage picture = saveScreenshot(pane, QStringLiteral("shortcuts_hint"));
            // The keyboard glyph at the card's left is an outline in the light theme's muted ink.
            const QRect glyph(hint->x() + 14, hint->y() + (hint->height() - 20) / 2, 20, 20);
            // Smoothed edges blend the ink with the background, so only the darkest pixel of the
            // 20 by 20 square comes near the true colour. Each channel may still be off by up to
            // 15.
            QColor darkest = Qt::white;
            for (int y = glyph.top(); y <= glyph.bottom(); ++y)
                for (int x = glyph.left(); x <= glyph.right(); ++x)
                    if (picture.pixelColor(x, y).lightness() < darkest.lightness())
                        darkest = picture.pixelColor(x, y);
            // The ink below belongs to the light theme, so the comparison only makes sense while
            // that theme is active.
            QVERIFY(!DesktopTheme::isDark());
            const QColor ink(0x66, 0x77, 0x81);
            QVERIFY2(std::abs(darkest.red() - ink.red()) < 16 && std::abs(darkest.green() - ink.green()) < 16 && std::abs(darkest.blue() - ink.blue()) < 16,
                     qPrintable(darkest.name()));
        }
        QTest::mouseClick(hint->findChild<QAbstractButton *>(button), Qt::LeftButton);
        QVERIFY(!hint->isVisibleTo(pane));
        QTEST(f.top() != nullptr, "cardOpened");
        // Both buttons store the flag; opening the card through "hintView" counts as dismissing
        // the hint too.
        QCOMPARE(f.sandbox.prefs().getBool(DesktopShortcutsHint::kDismissedKey), std::optional<bool>(true));
        // A new hint with the same preferences must stay hidden, as it would at the next start.
        // The temporary is destroyed at the end of this statement, before the pane.
        QVERIFY(!DesktopShortcutsHint(f.sandbox.prefs(), pane).isVisibleTo(pane));
    }
};

CORVESSA_TEST(ShortcutsTest)
#include "tst_shortcuts.moc"

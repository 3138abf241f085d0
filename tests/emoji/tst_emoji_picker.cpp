#include "core/prefs/preferences.h"
#include "core/theme/app_theme_mode.h"
#include "core/theme/theme_service.h"
#include "test_registry.h"
#include "test_support.h"
#include "theme_rows.h"
#include "utils/emoji/emoji_recents.h"
#include "widgets/desktop_glass_panel.h"
#include "widgets/desktop_theme.h"
#include "widgets/desktop_typography.h"
#include "widgets/emoji/desktop_emoji_picker_popup.h"
#include "widgets/emoji/emoji_grid_view.h"
#include "widgets/emoji/emoji_picker_widget.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// A window with an emoji button where a composer has one; what the popup reports goes into a
// text the way the chat view's field takes it (appended; backspace takes the last emoji whole).
struct PopupWindow {
    explicit PopupWindow(QPoint buttonAt = {60, 650})
    {
        window.resize(1000, 700);
        window.setAutoFillBackground(true);
        button = new QPushButton(QStringLiteral("☺"), &window);
        button->setGeometry(QRect(buttonAt, QSize(40, 40)));
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qWarning("window not exposed");
    }
    DesktopEmojiPickerPopup *open(QWidget *anchor)
    {
        return DesktopEmojiPickerPopup::open(
            &window, anchor, recents, [this] { ++backspaces; }, [this](const QString &emoji) { text += emoji; });
    }

    TestSandbox sandbox;
    EmojiRecents recents{sandbox.prefs()};
    QWidget window;
    QPushButton *button;
    QString text;
    int backspaces = 0;
};

void clickCell(EmojiGridView *grid, int index)
{
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(index).center());
}

} // namespace

// The emoji popup over a window: where it opens, that picks and backspaces leave it open, what
// closes it, the tabs, search and the tone chooser, and its look.
class EmojiPickerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { DesktopTypography::preloadNow(); }
    void init() { useClassicTheme(false); }

    void placement_data()
    {
        QTest::addColumn<QRect>("anchor"); // empty: none laid out
        QTest::addColumn<QRect>("panel");
        // A 1000 × 700 window; the panel is 380 × 400, its bottom 8 px above the button.
        QTest::newRow("centred on the button") << QRect(480, 650, 40, 40) << QRect(310, 242, 380, 400);
        QTest::newRow("button at the left edge") << QRect(10, 650, 40, 40) << QRect(8, 242, 380, 400);
        QTest::newRow("button at the right edge") << QRect(950, 650, 40, 40) << QRect(612, 242, 380, 400);
        QTest::newRow("no anchor") << QRect() << QRect(12, 224, 380, 400);
    }
    void placement()
    {
        QFETCH(QRect, anchor);
        QFETCH(QRect, panel);
        const std::optional<QRect> box = anchor.isEmpty() ? std::nullopt : std::optional<QRect>(anchor);
        QCOMPARE(DesktopEmojiPickerPopup::panelRect(box, QSize(1000, 700)), panel);
    }

    // Three picks in a row reach the text in order and leave the popup open; so does backspace;
    // a click on the panel keeps it, a click beside it closes it.
    void picksInARowWhileOpen()
    {
        PopupWindow w({10, 650});
        DesktopEmojiPickerPopup *popup = w.open(w.button);
        QCOMPARE(popup->panelGeometry(), QRect(8, 242, 380, 400));
        QCOMPARE(popup->accessibleName(), QStringLiteral("Dismiss emoji picker"));
        EmojiPickerWidget *picker = popup->picker();
        QCOMPARE(picker->category(), EmojiCategory::Recent);
        QVERIFY(picker->emptyLabel()->isVisible());
        QCOMPARE(picker->emptyLabel()->text(), QStringLiteral("No Recents"));
        picker->setCategory(EmojiCategory::Smileys);
        QVERIFY(!picker->emptyLabel()->isVisible());
        for (int i : {0, 1, 2})
            clickCell(picker->grid(), i);
        QCOMPARE(w.text, QStringLiteral("😀😃😄"));
        QTest::mouseClick(picker->backspaceButton(), Qt::LeftButton);
        QCOMPARE(w.backspaces, 1);
        QTest::mouseClick(popup->panel(), Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY(!popup->isClosed());
        // The recent tab shows the picks, newest first.
        picker->setCategory(EmojiCategory::Recent);
        QCOMPARE(picker->grid()->emoji(), (QStringList{"😄", "😃", "😀"}));
        QVERIFY(!picker->emptyLabel()->isVisible());

        QSignalSpy closed(popup, &NavigatorSurface::closed);
        QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(800, 100));
        QTRY_COMPARE(closed.size(), 1);
        QCOMPARE(w.text, QStringLiteral("😀😃😄"));
    }

    // "grinning" finds the grinning face; a pick from the results is reported like any other.
    void searchFindsByName()
    {
        PopupWindow w;
        EmojiPickerWidget *picker = w.open(w.button)->picker();
        QTest::mouseClick(picker->searchButton(), Qt::LeftButton);
        QVERIFY(picker->isSearching());
        QTest::keyClicks(picker->searchField(), QStringLiteral("grinning"));
        QCOMPARE(picker->grid()->emoji().first(), QStringLiteral("😀"));
        clickCell(picker->grid(), 0);
        QCOMPARE(w.text, QStringLiteral("😀"));
        picker->closeSearch();
        QVERIFY(!picker->isSearching());
    }

    // A long press (or right-click) on an emoji with tones offers the plain one and its five
    // tones; choosing one reports it.
    void skinToneChooser()
    {
        PopupWindow w;
        EmojiPickerWidget *picker = w.open(w.button)->picker();
        picker->openSearch(QStringLiteral("waving hand"));
        EmojiGridView *grid = picker->grid();
        QCOMPARE(grid->emoji().first(), QStringLiteral("👋"));
        QTest::mousePress(grid, Qt::LeftButton, {}, grid->cellRect(0).center());
        QTRY_VERIFY(picker->toneChooser());
        QTest::mouseRelease(grid, Qt::LeftButton, {}, grid->cellRect(0).center());
        QVERIFY(w.text.isEmpty()); // the long press did not pick
        QCOMPARE(picker->toneChoices(), (QStringList{"👋", "👋🏻", "👋🏼", "👋🏽", "👋🏾", "👋🏿"}));
        auto *tones = picker->toneChooser()->findChild<EmojiGridView *>(QStringLiteral("emojiToneGrid"));
        clickCell(tones, 3);
        QCOMPARE(w.text, QStringLiteral("👋🏽"));
        QVERIFY(!picker->toneChooser());
        QCOMPARE(w.recents.list().first(), QStringLiteral("👋🏽"));
    }

    // The popup in both themes on the smileys, the search and the tone chooser, for the eye.
    void looks_data()
    {
        addThemeRows();
    }
    void looks()
    {
        const ThemeRow theme = useThemeRow();
        PopupWindow w({480, 650});
        QPalette palette = w.window.palette();
        palette.setColor(QPalette::Window, DesktopTheme::isDark() ? QColor(0x0B, 0x14, 0x1A) : QColor(0xEF, 0xEA, 0xE2));
        w.window.setPalette(palette);
        DesktopEmojiPickerPopup *popup = w.open(w.button);
        QTest::qWait(DesktopEmojiPickerPopup::kTransitionMs + 80);
        saveScreenshot(&w.window, theme.picture(QStringLiteral("emoji_popup_recents")));
        popup->picker()->setCategory(EmojiCategory::Smileys);
        QTest::qWait(EmojiPickerWidget::kIndicatorMs + 50);
        saveScreenshot(&w.window, theme.picture(QStringLiteral("emoji_popup_smileys")));
        popup->picker()->openSearch(QStringLiteral("heart"));
        saveScreenshot(&w.window, theme.picture(QStringLiteral("emoji_popup_search")));
        popup->picker()->openSearch(QStringLiteral("thumbs"));
        QContextMenuEvent menu(QContextMenuEvent::Mouse, popup->picker()->grid()->cellRect(0).center());
        QCoreApplication::sendEvent(popup->picker()->grid(), &menu);
        QVERIFY(popup->picker()->toneChooser());
        const QImage shot = saveScreenshot(&w.window, theme.picture(QStringLiteral("emoji_popup_tones")));
        QVERIFY(!shot.isNull());
    }
};

CORVESSA_TEST(EmojiPickerTest)

#include "tst_emoji_picker.moc"

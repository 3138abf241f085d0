/*
 * Grabs a window holding one header button before, during and after the pointer is over it, and
 * compares a single pixel inside the round with the window's background. Both the light and the
 * dark form are run, each on its own background.
 */
#include "test_registry.h"
#include "test_support.h"
#include "widgets/header_glyph_button.h"

#include <QTest>

// A chat header's round action: its glyph always, a faint round fill only under the pointer.
class HeaderGlyphButtonTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fillsItsRoundUnderThePointer_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void fillsItsRoundUnderThePointer()
    {
        QFETCH(bool, dark);
        QWidget window;
        window.resize(120, 80);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, dark ? QColor(0x20, 0x2C, 0x33) : QColor(Qt::white));
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        auto *button = new HeaderGlyphButton(ShellGlyph::phone, QStringLiteral("Voice call"), dark, &window);
        button->move(40, 20);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(button->accessibleName(), QStringLiteral("Voice call"));
        const QPoint inTheRound = button->geometry().topLeft() + QPoint(8, 20); // off the glyph
        const QRgb ground = palette.color(QPalette::Window).rgb();

        QVERIFY(nearColour(window.grab().toImage().pixel(inTheRound), ground, 1));
        QTest::mouseMove(button, QPoint(20, 20));
        // The enter and leave events arrive through the event loop, so the test waits for
        // underMouse() to change before it grabs; grabbing straight after the move could still
        // show the previous state. The move to (5, 5) leaves the button, which begins at (40, 20).
        QTRY_VERIFY(button->underMouse());
        QVERIFY(!nearColour(window.grab().toImage().pixel(inTheRound), ground, 4));
        QTest::mouseMove(&window, QPoint(5, 5));
        QTRY_VERIFY(!button->underMouse());
        QVERIFY(nearColour(window.grab().toImage().pixel(inTheRound), ground, 1));
    }
};

CORVESSA_TEST(HeaderGlyphButtonTest)
#include "tst_header_glyph_button.moc"

/*
 * Runs three kinds of painted button, each light and dark, through the same steps: build it on a
 * matching background, check that its content is there, then compare one pixel off the content
 * before, during and after hovering. The kind decides which class is built and which background is
 * used. From there the code works through the QAbstractButton pointer.
 */
#include "test_registry.h"
#include "test_support.h"
#include "widgets/flat_hover_button.h"
#include "widgets/header_glyph_button.h"
#include "widgets/shell_glyphs.h"

#include <QTest>

// The painted buttons: a chat header's round action, and the flat buttons of the empty pane and
// its hint (a text, or a glyph over its text). Their content always, a faint fill only under
// the pointer.
class HoverButtonsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fillUnderThePointer_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("dark");
        for (const char *kind : {"header glyph", "flat text", "flat glyph over text"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, light").arg(QLatin1String(kind)))) << QString::fromLatin1(kind) << false;
            QTest::newRow(qPrintable(QStringLiteral("%1, dark").arg(QLatin1String(kind)))) << QString::fromLatin1(kind) << true;
        }
    }

    void fillUnderThePointer()
    {
        QFETCH(QString, kind);
        QFETCH(bool, dark);
        QWidget window;
        window.resize(160, 120);
        QPalette palette = window.palette();
        // The ground each kind is laid on: a chat header's bar, or the empty pane.
        const bool header = kind == u"header glyph";
        palette.setColor(QPalette::Window, !dark ? QColor(Qt::white) : header ? QColor(0x20, 0x2C, 0x33) : QColor(0x0B, 0x14, 0x1A));
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        const QColor ink = dark ? QColor(0xE9, 0xED, 0xEF) : QColor(0x3B, 0x4A, 0x54);
        QAbstractButton *button = nullptr;
        if (header) {
            button = new HeaderGlyphButton(ShellGlyph::phone, QStringLiteral("Voice call"), dark, &window);
            QCOMPARE(button->accessibleName(), QStringLiteral("Voice call"));
        } else {
            auto *flat = new FlatHoverButton({.ink = ink, .hoverFill = dark ? QColor(0x1F, 0x2C, 0x33) : QColor(0xE9, 0xED, 0xEF), .padding = {4, 4, 4, 4}},
                                             &window);
            flat->setText(QStringLiteral("Archived"));
            if (kind == u"flat glyph over text") {
                flat->setIcon(QIcon(ShellGlyphs::pixmap(ShellGlyph::archive, 24, ink, 2.0)));
                flat->setIconSize(QSize(24, 24));
                flat->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            }
            // Sized last, because the hint depends on the text, the icon and the button style set
            // above.
            flat->resize(flat->sizeHint());
            button = flat;
        }
        button->move(40, 20);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (!header) {
            const QImage shown = window.grab().toImage();
            bool inked = false;
            // Only the lower half is searched: in the button with a glyph over its text the glyph
            // is drawn in the same ink, and finding it would not prove that the text was drawn.
            // The wide tolerance of 40 allows for thin, antialiased letters that never reach the
            // full ink colour.
            for (int y = button->height() / 2; y < button->height() && !inked; ++y)
                for (int x = 0; x < button->width() && !inked; ++x)
                    inked = nearColour(shown.pixel(button->x() + x, button->y() + y), ink.rgb(), 40);
            QVERIFY2(inked, "the text is drawn in the ink in the button's lower half");
        }
        // Three pixels in from the left edge is inside the flat buttons' padding of 4, so neither
        // text nor glyph reaches this point and only the fill can change it.
        const QPoint offTheContent = button->geometry().topLeft() + QPoint(3, button->height() / 2);
        const QRgb ground = palette.color(QPalette::Window).rgb();

        QVERIFY(nearColour(window.grab().toImage().pixel(offTheContent), ground, 1));
        QTest::mouseMove(button, button->rect().center());
        QTRY_VERIFY(button->underMouse());
        QVERIFY(!nearColour(window.grab().toImage().pixel(offTheContent), ground, 4));
        QTest::mouseMove(&window, QPoint(5, 5));
        QTRY_VERIFY(!button->underMouse());
        // Back within 1 of the background, so the fill has to disappear completely once the
        // pointer has left; being merely fainter would not pass.
        QVERIFY(nearColour(window.grab().toImage().pixel(offTheContent), ground, 1));
    }
};

CORVESSA_TEST(HoverButtonsTest)
#include "tst_hover_buttons.moc"

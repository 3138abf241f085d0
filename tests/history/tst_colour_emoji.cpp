#include "test_registry.h"
#include "test_support.h"
#include "widgets/colour_emoji.h"
#include "widgets/desktop_typography.h"
#include "widgets/history/bubble_text_block.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTextLine>

using Runs = QList<std::pair<int, int>>; // start, length

namespace {

Runs spans(const QList<ColourEmoji::Run> &runs)
{
    Runs out;
    for (const ColourEmoji::Run &run : runs)
        out.append({run.start, run.length});
    return out;
}

QFont bodyFont()
{
    return DesktopTypography::_sans(Qt::black, 400, 14.5).font;
}

// `text` laid out by Qt itself on one line, as the bubble would draw it without stand-ins (a
// paragraph running left to right, with the bubble's option).
struct QtLine {
    QTextLayout layout;
    QTextLine line;
    QtLine(const QString &text, const QFont &font) : layout(text, font)
    {
        layout.setTextOption(QTextOption(Qt::AlignLeft));
        layout.beginLayout();
        line = layout.createLine();
        line.setLineWidth(10000);
        layout.endLayout();
    }
};

QImage blank()
{
    QImage image(420, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

} // namespace

// Emoji in message text are measured once and drawn from kept pictures, with a placeholder
// standing in for each in the text layout: what a reader sees, where lines break and what a
// selection copies must stay as they were when Qt drew the emoji itself.
class ColourEmojiTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void findsWholeEmoji_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Runs>("runs");
        QTest::newRow("plain text") << QStringLiteral("ok, see you") << Runs{};
        QTest::newRow("between letters") << QStringLiteral("a👍b") << Runs{{1, 2}};
        QTest::newRow("two in a row") << QStringLiteral("🎉🎂") << Runs{{0, 2}, {2, 2}};
        QTest::newRow("skin tone") << QStringLiteral("👍🏽!") << Runs{{0, 4}};
        QTest::newRow("joined family") << QStringLiteral("👨‍👩‍👧") << Runs{{0, 8}};
        QTest::newRow("two flags") << QStringLiteral("🇬🇭🇳🇬") << Runs{{0, 4}, {4, 4}};
        QTest::newRow("heart with its selector, a symbol the font lacks") << QStringLiteral("I ❤️ it") << Runs{{2, 2}};
        QTest::newRow("a symbol the font has stays with Qt") << QStringLiteral("© 2026") << Runs{};
        QTest::newRow("lone surrogate") << QString(QChar(0xD83D)) + QStringLiteral("x") << Runs{};
    }
    void findsWholeEmoji()
    {
        QFETCH(QString, text);
        QFETCH(Runs, runs);
        QCOMPARE(spans(ColourEmoji::find(text, bodyFont())), runs);
    }

    // Positions go both ways across the placeholders; one inside an emoji has no place of its own.
    void positionsMapBetweenTextAndLayout()
    {
        const QString text = QStringLiteral("a👍🏽b👨‍👩‍👧c");
        const EmojiStandIns standIns(text, bodyFont());
        QCOMPARE(standIns.layoutText().size(), 5);
        const QList<std::pair<int, int>> boundaries{{0, 0}, {1, 1}, {5, 2}, {6, 3}, {14, 4}, {15, 5}};
        for (const auto &[textPos, layoutPos] : boundaries) {
            QCOMPARE(standIns.toLayout(textPos), layoutPos);
            QCOMPARE(standIns.toText(layoutPos), textPos);
        }
        QCOMPARE(standIns.toLayout(3), 1);
        QCOMPARE(standIns.toLayout(3, true), 2);
        QCOMPARE(standIns.toLayout(10, true), 4);
    }

    // The stand-ins take the emoji's own width: a line measures and wraps as Qt's own would.
    void linesMeasureAsQtDoes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("one emoji") << QStringLiteral("🎉");
        QTest::newRow("mixed") << QStringLiteral("👍😂 emoji and text together 🎉");
        QTest::newRow("flags and family") << QStringLiteral("Home 🇬🇭 with 👨‍👩‍👧 and 👍🏽");
    }
    void linesMeasureAsQtDoes()
    {
        QFETCH(QString, text);
        const QFont font = bodyFont();
        BubbleTextBlock block(text, {}, {}, font, 0);
        const QtLine qt(text, font);
        QVERIFY(std::abs(block.layout(10000).width() - std::ceil(qt.line.naturalTextWidth())) <= 1);
        // Wrapped narrowly, both break into the same number of lines.
        QTextLayout narrow(text, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        narrow.setTextOption(option);
        narrow.beginLayout();
        int lines = 0;
        for (QTextLine line = narrow.createLine(); line.isValid(); line = narrow.createLine(), ++lines)
            line.setLineWidth(90);
        narrow.endLayout();
        const double lineHeight = QFontMetricsF(font).height();
        BubbleTextBlock wrapped(text, {}, {}, font, lineHeight);
        QCOMPARE(qRound(wrapped.layout(90).height() / lineHeight), lines);
    }

    // Drawn over their placeholders, the emoji land where Qt would have drawn them, between words
    // that run either way.
    void drawsWhereQtDraws_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("left to right") << QStringLiteral("Happy 🎉 day 👍🏽 🇬🇭 ok");
        QTest::newRow("right-to-left words") << QStringLiteral("שלום 🎉 עולם 👍🏽");
    }
    void drawsWhereQtDraws()
    {
        QFETCH(QString, text);
        const QFont font = bodyFont();
        const QtLine qt(text, font);
        QImage byQt = blank();
        {
            QPainter painter(&byQt);
            painter.setPen(Qt::black);
            qt.layout.draw(&painter, QPointF(10, 10));
        }
        BubbleTextBlock block(text, {}, {}, font, 0);
        block.layout(10000);
        QImage byBlock = blank();
        {
            QPainter painter(&byBlock);
            // Baselines lined up: Qt's line is as tall as the emoji font makes it.
            const double ownAscent = QFontMetricsF(font).ascent();
            block.paint(painter, QPointF(10, 10 + qt.line.ascent() - ownAscent), Qt::black, nullptr, {});
        }
        QImage nothing = blank();
        QVERIFY(pixelsApart(byQt, nothing, 24) > 200); // the emoji are there at all
        QVERIFY2(pixelsApart(byQt, byBlock, 24) <= 12, qPrintable(QString::number(pixelsApart(byQt, byBlock, 24))));
    }

    // A click anywhere on an emoji puts the cursor before or after it, so a selection copies it whole.
    void cursorNeverSplitsAnEmoji()
    {
        const QString text = QStringLiteral("x👨‍👩‍👧y");
        BubbleTextBlock block(text, {}, {}, bodyFont(), 0);
        block.layout(10000);
        for (double x = 0; x < block.size().width(); x += 1) {
            const int cursor = block.cursorAt(QPointF(x, block.size().height() / 2));
            QVERIFY2(cursor == 0 || cursor == 1 || cursor == 9 || cursor == 10, qPrintable(QString::number(cursor)));
        }
    }
};

CORVESSA_TEST(ColourEmojiTest)
#include "tst_colour_emoji.moc"

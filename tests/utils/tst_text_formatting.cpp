/*
 * Checks the message markup from typing to drawing. parseSegments() splits text into styled runs,
 * which describe() makes short enough to compare in a table; parseFormattedText() gives the shown
 * text with the format ranges that QTextLayout takes. Two editing helpers are tested beside them:
 * wrapping a selection in markers and completing a mention at the cursor. The last test lays out
 * and paints one sample on a light and a dark bubble, and saves the pictures if a directory is
 * set.
 */
#include "test_registry.h"
#include "test_support.h"
#include "theme_rows.h"
#include "utils/mention_utils.h"
#include "utils/text_formatting.h"

#include <QFont>
#include <QPainter>
#include <QTest>
#include <QTextLayout>

using TextFormatting::Segment;

namespace {

// "text" for a plain run, "text[bi]" etc. for styled ones: compact enough for table rows.
QString describe(const QList<Segment> &segments)
{
    QStringList parts;
    for (const Segment &s : segments) {
        // The flags are tested in a fixed order, so a run reads [bi] whichever of its markers came
        // first.
        QString flags;
        if (s.styles & TextFormatting::Bold)
            flags += u'b';
        if (s.styles & TextFormatting::Italic)
            flags += u'i';
        if (s.styles & TextFormatting::Strikethrough)
            flags += u's';
        if (s.styles & TextFormatting::Monospace)
            flags += u'm';
        parts.append(flags.isEmpty() ? s.text : s.text + u'[' + flags + u']');
    }
    // The bar shows where one run ends and the next begins: "hello |world[b]" is two runs, with
    // the blank in the first.
    return parts.join(u'|');
}

// The two halves of one emoji, used here singly, when neither is a character.
const QString kHighSurrogate = QString(QChar(0xD83D));
const QString kLowSurrogate = QString(QChar(0xDE00));

} // namespace

class TextFormattingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("runs");
        QTest::newRow("bold word") << "hello *world*" << "hello |world[b]";
        // The first * has a letter before it and so cannot open a run.
        QTest::newRow("markers inside a word are text") << "a*b*c" << "a*b*c";
        // The second * comes before a dot, so it cannot close. It stays as text and the bold runs
        // on to the end.
        QTest::newRow("closing marker before a non-blank stays open") << "*bold*." << "bold*.[b]";
        // The second * has a blank on both sides and cannot close, so it is kept inside a bold run
        // that reaches the end.
        QTest::newRow("marker between blanks is text") << "*a * b" << "a * b[b]";
        QTest::newRow("double bold") << "**bold**" << "bold[b]";
        QTest::newRow("single bold") << "*bold*" << "bold[b]";
        // The ** finds no second ** and the single * does not make up for it, so all three stay.
        QTest::newRow("double without partner") << "**a*" << "**a*";
        // The second _ is followed by * and not by a blank or the end, so it cannot close the
        // italic.
        QTest::newRow("italic runs to the end") << "_x_*" << "x_*[i]";
        QTest::newRow("double strikethrough") << "~~gone~~" << "gone[s]";
        QTest::newRow("double monospace") << "``code``" << "code[m]";
        QTest::newRow("single monospace") << "`code`" << "code[m]";
        // Adjacent single markers cannot both act: the "_" before "*" is not at a word edge.
        QTest::newRow("adjacent single markers") << "*bold _both_*" << "bold [b]|both_[bi]";
        QTest::newRow("double markers nest") << "**__both__** x" << "both[bi]| x";
        QTest::newRow("no markers") << "just text" << "just text";
        QTest::newRow("empty") << "" << "";
        // An opening marker needs the same marker somewhere after it. In "*bold*." there is one,
        // though it cannot close; here there is none, so the * is text.
        QTest::newRow("opening marker without a later one") << "say *hi" << "say *hi";
        QTest::newRow("marker at the very end") << "end *" << "end *";
        QTest::newRow("emoji inside bold") << "*hi 😀*" << "hi 😀[b]";
        // The line break counts as the blank that lets the second _ close, and it goes to the
        // plain run after it.
        QTest::newRow("line break ends a run") << "_a_\nb" << "a[i]|\nb";
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QString, runs);
        QCOMPARE(describe(TextFormatting::parseSegments(text)), runs);
    }

    void formatsCoverTheTextAndDropLoneSurrogates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("plain");
        // Where each format range begins in the shown text, counted in UTF-16 units with the
        // markers gone.
        QTest::addColumn<QList<int>>("starts");
        QTest::newRow("emoji keeps both units") << "a *😀b*" << "a 😀b" << QList<int>{0, 2};
        // The result is x and not x*, so the second * still closes: the lone surrogate after it
        // does not keep the bold open as the dot does in "*bold*.".
        QTest::newRow("lone high surrogate at the end") << QString("*x*" + kHighSurrogate) << "x" << QList<int>{0};
        QTest::newRow("lone low surrogate inside bold") << QString("*a" + kLowSurrogate + "b*") << "ab" << QList<int>{0};
        QTest::newRow("empty") << "" << "" << QList<int>{};
    }

    void formatsCoverTheTextAndDropLoneSurrogates()
    {
        QFETCH(QString, text);
        QFETCH(QString, plain);
        QFETCH(QList<int>, starts);
        const TextFormatting::FormattedText formatted = TextFormatting::parseFormattedText(text, QTextCharFormat());
        QCOMPARE(formatted.text, plain);
        QList<int> seen;
        int covered = 0;
        for (const QTextLayout::FormatRange &range : formatted.formats) {
            // Each range has to start where the one before ended; with the check after the loop
            // this rules out gaps, overlaps and an unformatted end.
            QCOMPARE(range.start, covered);
            seen.append(range.start);
            covered += range.length;
        }
        QCOMPARE(covered, plain.size());
        QCOMPARE(seen, starts);
    }

    void stylesStackOnTheBaseFormat()
    {
        QTextCharFormat base;
        base.setFontPointSize(15);
        base.setForeground(QColor(0xFF112233));
        const auto formatted = TextFormatting::parseFormattedText(QStringLiteral("**__a__** _b_ ~~``c``~~"), base);
        QCOMPARE(formatted.text, QStringLiteral("a b c"));
        // The blanks between the words are runs of their own, so a, b and c are at 0, 2 and 4.
        QCOMPARE(formatted.formats.size(), 5);
        const QTextCharFormat boldItalic = formatted.formats.at(0).format;
        QCOMPARE(boldItalic.fontFamilies().toStringList(), QStringList{"Open Sans"});
        QCOMPARE(boldItalic.fontWeight(), int(QFont::Bold));
        QVERIFY(boldItalic.fontItalic());
        // Size and colour come from the base format and must survive the styles put on top.
        QCOMPARE(boldItalic.fontPointSize(), 15.0);
        QCOMPARE(boldItalic.foreground().color().rgba(), 0xFF112233u);
        const QTextCharFormat italic = formatted.formats.at(2).format;
        QCOMPARE(italic.fontWeight(), int(QFont::Normal));
        QVERIFY(italic.fontItalic());
        const QTextCharFormat codeStruck = formatted.formats.at(4).format;
        // Monospace takes the place of the usual family and is not added behind it.
        QCOMPARE(codeStruck.fontFamilies().toStringList(), QStringList{"monospace"});
        QVERIFY(codeStruck.fontStrikeOut());
        QVERIFY(codeStruck.fontFixedPitch());
        // The blank after the first word is plain: a style must not leak into the next run.
        QVERIFY(!formatted.formats.at(1).format.fontItalic());
    }

    void wrap_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("wrapped");
        // `end` is exclusive: 0 to 5 takes all five letters, and 4 to 6 in the next row takes
        // "hi".
        QTest::newRow("whole text bold") << "hello" << 0 << 5 << "bold" << "*hello*";
        QTest::newRow("middle italic") << "say hi now" << 4 << 6 << "italic" << "say _hi_ now";
        QTest::newRow("strikethrough") << "ab" << 1 << 2 << "strikethrough" << "a~b~";
        QTest::newRow("monospace") << "ab" << 0 << 1 << "monospace" << "`a`b";
        QTest::newRow("empty selection") << "hello" << 3 << 3 << "bold" << "hello";
        // A selection outside the text is not clamped: -1 to 3 changes nothing and is not treated
        // as 0 to 3.
        QTest::newRow("negative start") << "hello" << -1 << 3 << "bold" << "hello";
        QTest::newRow("end beyond the text") << "hello" << 0 << 6 << "bold" << "hello";
        QTest::newRow("unknown style") << "hello" << 0 << 5 << "underline" << "hello";
    }

    void wrap()
    {
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QString, style);
        QFETCH(QString, wrapped);
        QCOMPARE(TextFormatting::wrapTextWithFormatting(text, start, end, style), wrapped);
    }

    void mention_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("result");
        // The part from the @ to the cursor, "@me", is replaced by the full name and a blank.
        QTest::newRow("completes the typed mention") << "hi @me" << 6 << "hi @member1 ";
        QTest::newRow("no @: appended") << "hi me" << 5 << "hi me @member1 ";
        // Going back from the cursor, the blank is met before the @, so "a@b" is not the mention
        // being typed and the name is appended.
        QTest::newRow("blank stops the scan") << "a@b c" << 5 << "a@b c @member1 ";
        QTest::newRow("line break stops the scan") << "@a\nb" << 4 << "@a\nb @member1 ";
        // The blank added after the name and the one already before "tail" both stay, hence two.
        QTest::newRow("text after the cursor kept") << "@me tail" << 3 << "@member1  tail";
        QTest::newRow("@ at the very start") << "@" << 1 << "@member1 ";
        // With no mention to complete, the name goes to the end of the text and not to the cursor.
        QTest::newRow("cursor at the start") << "abc" << 0 << "abc @member1 ";
    }

    void mention()
    {
        QFETCH(QString, text);
        QFETCH(int, cursor);
        QFETCH(QString, result);
        QCOMPARE(MentionUtils::insertMention(cursor, text, QStringLiteral("member1")), result);
    }

    // Looked at by eye: the runs as a message view lays them out, on both bubble colours.
    void renderedRuns_data()
    {
        addThemeRows();
    }

    void renderedRuns()
    {
        // Just the bool is read: the colours below are given outright, so no application theme is
        // applied and none has to be put back.
        QFETCH(bool, dark);
        QTextCharFormat base;
        base.setFontFamilies({QStringLiteral("Open Sans")});
        base.setFontPointSize(14);
        base.setForeground(dark ? QColor(0xFFE9EDEF) : QColor(0xFF111B21));
        // The last * of the sample has a letter before it and a dot after it, so it can neither
        // open nor close and is drawn as text.
        const auto formatted = TextFormatting::parseFormattedText(
            QStringLiteral("plain *bold* _italic_ **__both__** ~struck~ `mono code` 😀 done*."), base);
        QTextLayout layout(formatted.text, QFont(QStringLiteral("Open Sans"), 14));
        // Set before the lines are made, since bold and monospace runs change the widths at which
        // lines break.
        layout.setFormats(formatted.formats);
        layout.beginLayout();
        qreal y = 0;
        // createLine() gives an invalid line once the text is used up. The width has to be set
        // before the height is read, because that is what fills the line.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(380);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        // The 380 units of line width and a margin of ten on each side make 400; the height gets
        // the same margins.
        QImage image(400, int(y) + 20, QImage::Format_ARGB32);
        image.fill(dark ? QColor(0xFF005C4B) : QColor(0xFFD9FDD3));
        QPainter painter(&image);
        layout.draw(&painter, QPointF(10, 10));
        painter.end();
        const QString dir = qEnvironmentVariable("CORVESSA_SCREENSHOT_DIR");
        // Without the directory the sample is still laid out and painted, but no file is written.
        if (!dir.isEmpty())
            QVERIFY(image.save(dir + (dark ? QStringLiteral("/text_formatting_dark.png") : QStringLiteral("/text_formatting_light.png"))));
        QVERIFY(layout.lineCount() >= 1);
    }
};

CORVESSA_TEST(TextFormattingTest)
#include "tst_text_formatting.moc"

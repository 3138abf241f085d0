/*
 * Checks how long text is cut for display: capDisplayText keeps the start of a text up to a limit,
 * and displayLineEnd finds where one line of it ends. Limits and positions count UTF-16 units, so
 * the edge rows put a limit inside, or right at the end of, an emoji, flag or accented letter.
 * Functions ending in _data fill a table, and Qt Test runs the function of the matching name once
 * per row. The last test feeds each end back in as the next start, to walk a whole text.
 */
#include "test_registry.h"
#include "utils/text_cap.h"

#include <QTest>

namespace {
// The expected cuts rest on these sizes in UTF-16 units: 2, then 8 (three pairs and two joiners),
// 4 and 4.
const QString kGrin = QStringLiteral("😀");
const QString kFamily = QStringLiteral("👨‍👩‍👧");
const QString kThumbTone = QStringLiteral("👍🏽");
const QString kGhana = QStringLiteral("🇬🇭");
} // namespace

class TextCapTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The cut never leaves half a character: a pair, a joined emoji, a flag or a letter with its
    // accent goes whole or not at all.
    void cutsAtAGraphemeBoundary_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("cut");
        QTest::newRow("short text stays whole") << "hello" << 10 << "hello";
        QTest::newRow("exactly the limit") << "abcde" << 5 << "abcde";
        QTest::newRow("plain letters") << "abcdefgh" << 5 << "abcde";
        QTest::newRow("surrogate pair across the limit") << "abcd" + kGrin + "x" << 5 << "abcd";
        QTest::newRow("surrogate pair ending at the limit") << "abc" + kGrin + "x" << 5 << "abc" + kGrin;
        // The family takes units 2 to 9, so a limit of 5 falls inside it and the cut backs up to
        // 2.
        QTest::newRow("joined family") << "ab" + kFamily + "c" << 5 << "ab";
        QTest::newRow("skin tone modifier") << "a" + kThumbTone + "b" << 3 << "a";
        QTest::newRow("flag pair") << "a" + kGhana + kGhana << 3 << "a";
        QTest::newRow("second flag whole") << "a" + kGhana + kGhana << 5 << "a" + kGhana;
        QTest::newRow("combining accent") << QStringLiteral("cafe\u0301s") << 4 << "caf";
        QTest::newRow("right to left") << QStringLiteral("שלום עולם") << 4 << QStringLiteral("שלום");
        // The boundary finder wrongly takes the middle of this pair for a boundary.
        QTest::newRow("emoji before a Tibetan letter") << QStringLiteral("😁\u0F00\u013D") << 1 << "";
        // One grapheme longer than the window read: cut inside it, on a whole code point.
        QTest::newRow("endless combining marks") << "a" + QString(40, QChar(0x0301)) << 10 << "a" + QString(9, QChar(0x0301));
    }

    void cutsAtAGraphemeBoundary()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QString, cut);
        QCOMPARE(capDisplayText(text, limit), cut);
        // A text of exactly the limit does not exceed it.
        QCOMPARE(exceedsDisplayCap(text, limit), text.size() > limit);
    }

    // A megabyte-long text, whatever it holds, comes back no longer than the cap.
    void longTextsComeBackWithinTheCap_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("5 MB of words") << QStringLiteral("lorem ipsum ").repeated(5'000'000 / 12);
        QTest::newRow("100 000 emoji") << (kGrin + kFamily + kThumbTone + kGhana).repeated(25'000);
        QTest::newRow("one unbroken 1 MB word") << QString(1'000'000, u'w');
        QTest::newRow("right to left and mixed") << QStringLiteral("שלום abc 123 مرحبا ").repeated(250'000);
    }

    void longTextsComeBackWithinTheCap()
    {
        QFETCH(QString, text);
        const QString cut = capDisplayText(text);
        QVERIFY(cut.size() <= kDisplayTextCap);
        // Backing up to a boundary may cost a few units, but fewer than 16: the longest grapheme
        // in these rows has 8.
        QVERIFY(cut.size() > kDisplayTextCap - 16);
        QVERIFY(text.startsWith(cut));
        // A split pair would still pass startsWith, so it is checked apart.
        QVERIFY(!cut.back().isHighSurrogate());
    }

    void displayLineEnds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("maxChars");
        QTest::addColumn<int>("end");
        // The end is an index into the whole text and leaves the line break out; the next row
        // therefore starts at 3, past it.
        QTest::newRow("at a line break") << "ab\ncd" << 0 << 10 << 2;
        QTest::newRow("the last line") << "ab\ncd" << 3 << 10 << 5;
        // The blank at index 9 stays on its line, so the end is 10.
        QTest::newRow("a long line after its last blank") << "aaaa bbbb cccc" << 0 << 10 << 10;
        QTest::newRow("an unbroken word on a grapheme boundary") << QString(9, u'a') + kGrin + "bbbb" << 0 << 10 << 9;
        QTest::newRow("a joined emoji kept whole") << QString(7, u'a') + kFamily + "bbbb" << 0 << 10 << 7;
        // Here the end passes maxChars, since stopping at 1 would split the pair.
        QTest::newRow("a surrogate pair wider than the line kept whole") << kGrin + kGrin << 0 << 1 << 2;
        // Index 7 lies between the blank and its accent, so the line runs on to 8.
        QTest::newRow("not after a blank that carries an accent") << QStringLiteral("aaa bb \u0301cc") << 0 << 8 << 8;
    }

    void displayLineEnds()
    {
        QFETCH(QString, text);
        QFETCH(int, from);
        QFETCH(int, maxChars);
        QFETCH(int, end);
        QCOMPARE(displayLineEnd(text, from, maxChars), end);
    }

    // Split line by line, an unbroken megabyte gives bounded lines that join back to the text.
    void unbrokenTextSplitsIntoBoundedLines()
    {
        const QString text = (QString(997, u'x') + kFamily).repeated(1000);
        QString joined;
        qsizetype lines = 0;
        for (qsizetype from = 0; from < text.size(); ++lines) {
            const qsizetype end = displayLineEnd(text, from, 1000);
            // An end equal to from would keep this loop running forever.
            QVERIFY(end > from);
            QVERIFY(end - from <= 1000);
            joined += QStringView(text).mid(from, end - from);
            from = end;
        }
        QCOMPARE(joined, text);
        QVERIFY(lines >= text.size() / 1000);
    }
};

CORVESSA_TEST(TextCapTest)
#include "tst_text_cap.moc"

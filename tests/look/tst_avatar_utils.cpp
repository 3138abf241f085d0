/*
 * Pins down how a name becomes an avatar: its hash, its place in the palette, the colour and
 * gradient at that place, and the initials. In the table-driven checks a function ending in _data
 * fills the rows and Qt Test runs its namesake once per row, so column names and types have to
 * match the QFETCH calls. The colours are written out as 0xAARRGGBB values instead of being read
 * back from AvatarUtils, so a changed hash or a reordered palette fails here.
 */
#include "test_registry.h"
#include "utils/avatar_utils.h"

#include <QTest>

class AvatarUtilsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void hashOfAKnownName()
    {
        // The value ends in hex digit B, which is 11, the palette index expected for the same name
        // in the gradient rows below.
        QCOMPARE(AvatarUtils::nameHash(QStringLiteral("abc")), 0x2D131F5Bu);
    }

    void colorForName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<uint>("expected");
        QTest::newRow("empty") << "" << 0xFFEF5350u;
        QTest::newRow("abc") << "abc" << 0xFFFF7043u;
        // The person is the name without blanks around it: lists show names trimmed.
        QTest::newRow("blanks only") << " " << 0xFFEF5350u;
        QTest::newRow("blanks around") << "  abc " << 0xFFFF7043u;
        QTest::newRow("upper case differs") << "ABC" << 0xFF42A5F5u;
    }

    void colorForName()
    {
        QFETCH(QString, name);
        QFETCH(uint, expected);
        QCOMPARE(AvatarUtils::getColorForName(name).rgba(), expected);
    }

    void colorTableIsComplete()
    {
        // Order counts as much as the values: entry i of both lists belongs to place i of the
        // palette. Place 11, for instance, runs from 0xFFFF7043 to 0xFFD84315.
        const QList<QRgb> colors = {0xFFEF5350, 0xFF42A5F5, 0xFF66BB6A, 0xFFFFA726, 0xFFAB47BC, 0xFFEC407A, 0xFF5C6BC0, 0xFF26A69A,
                                    0xFF29B6F6, 0xFF9CCC65, 0xFFFFCA28, 0xFFFF7043, 0xFF8D6E63, 0xFF78909C, 0xFF7E57C2, 0xFF00ACC1};
        const QList<QRgb> ends = {0xFFC62828, 0xFF1565C0, 0xFF2E7D32, 0xFFE65100, 0xFF6A1B9A, 0xFFAD1457, 0xFF283593, 0xFF00695C,
                                  0xFF0277BD, 0xFF558B2F, 0xFFF57F17, 0xFFD84315, 0xFF5D4037, 0xFF455A64, 0xFF4527A0, 0xFF00838F};
        for (int i = 0; i < AvatarUtils::kPaletteSize; ++i) {
            QCOMPARE(AvatarUtils::colorAt(i).rgba(), colors[i]);
            QCOMPARE(AvatarUtils::gradientAt(i).first.rgba(), colors[i]);
            QCOMPARE(AvatarUtils::gradientAt(i).second.rgba(), ends[i]);
        }
    }

    // One place in the palette per name: the gradient of a chat row starts with the colour of
    // the same name's disc elsewhere.
    void gradientStartsWithTheNamesColour_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("index");
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("blanks only") << "   " << 0;
        QTest::newRow("abc") << "abc" << 11;
        QTest::newRow("blanks around") << " abc " << 11;
        QTest::newRow("ABC") << "ABC" << 1;
    }

    void gradientStartsWithTheNamesColour()
    {
        QFETCH(QString, name);
        QFETCH(int, index);
        QCOMPARE(AvatarUtils::paletteIndexForName(name), index);
        QCOMPARE(AvatarUtils::getGradientForName(name), AvatarUtils::gradientAt(index));
        QCOMPARE(AvatarUtils::getGradientForName(name).first, AvatarUtils::getColorForName(name));
    }

    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << "" << "?";
        QTest::newRow("blanks") << "    " << "?";
        QTest::newRow("one word") << "john" << "JO";
        QTest::newRow("one letter") << "j" << "J";
        // Only the first and last words count, so "Ronald" is passed over; a single word gives its
        // first two letters instead.
        QTest::newRow("three words") << "John Ronald Doe" << "JD";
        QTest::newRow("extra blanks") << "  mary   ann  " << "MA";
        QTest::newRow("digit first") << "1abc" << "👤";
        QTest::newRow("accented first") << "Émile" << "👤";
        // This emoji takes two UTF-16 units in a QString, so an initial cut as a single QChar
        // would keep only half of it.
        QTest::newRow("emoji last word") << "Ann 😀" << "A😀";
        QTest::newRow("emoji second character") << "a😀" << "A😀";
    }

    void initials()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(AvatarUtils::getInitials(name), expected);
    }
};

CORVESSA_TEST(AvatarUtilsTest)
#include "tst_avatar_utils.moc"

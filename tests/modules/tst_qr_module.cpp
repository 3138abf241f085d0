#include "test_registry.h"
#include "test_support.h"
#include "widgets/qr_code_view.h"

#include <QTest>

#include <algorithm>

namespace {

// Whether the 7×7 finder pattern a scanner looks for sits at (left, top): a dark ring, a light
// ring, a dark 3×3 centre.
bool finderPatternAt(const QrCodeView &code, int left, int top)
{
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) {
            const int ring = std::min({x, y, 6 - x, 6 - y});
            if (code.isDark(left + x, top + y) != (ring != 1))
                return false;
        }
    return true;
}

} // namespace

// The QR code a phone scans, as QrCodeView draws what the QR module encodes.
class QrModuleTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Nothing to show loads nothing; the first code shown brings the module and libqrencode.
    void libqrencodeComesWithTheFirstCode()
    {
        QrCodeView code(220);
        code.setText(QString());
        QCOMPARE(code.moduleCount(), 0);
        QVERIFY2(!isMapped("libcorvessa_qrencode.so"), "the QR module was loaded before a code was shown");
        QVERIFY2(!isMapped("libqrencode.so"), "libqrencode was mapped before a code was shown");
        code.setText(QStringLiteral("corvessa://qr-login?token=abc"));
        QVERIFY(code.moduleCount() > 0);
        QVERIFY(isMapped("libcorvessa_qrencode.so"));
        QVERIFY(isMapped("libqrencode.so"));
    }

    // Byte mode with error correction M: each version holds so many bytes, and the text gets the
    // smallest that holds it, with a finder pattern in three corners.
    void textGetsTheSmallestSymbolThatHoldsIt_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("version");
        QTest::newRow("one byte") << 1 << 1;
        QTest::newRow("version 1 full") << 14 << 1;
        QTest::newRow("one byte past version 1") << 15 << 2;
        QTest::newRow("version 4 full") << 62 << 4;
        QTest::newRow("one byte past version 4") << 63 << 5;
    }
    void textGetsTheSmallestSymbolThatHoldsIt()
    {
        QFETCH(int, bytes);
        QFETCH(int, version);
        QrCodeView code(220);
        code.setText(QString(bytes, u'x'));
        const int width = 17 + 4 * version;
        QCOMPARE(code.moduleCount(), width);
        QVERIFY(finderPatternAt(code, 0, 0));
        QVERIFY(finderPatternAt(code, width - 7, 0));
        QVERIFY(finderPatternAt(code, 0, width - 7));
        QVERIFY(!finderPatternAt(code, width - 7, width - 7));
        // The timing row between the top finders alternates, dark first.
        for (int x = 8; x < width - 8; ++x)
            QCOMPARE(code.isDark(x, 6), x % 2 == 0);
    }

    // A text too long for the largest symbol shows a blank tile rather than a wrong code.
    void tooLongATextShowsNoCode()
    {
        QrCodeView code(220);
        code.setText(QStringLiteral("corvessa"));
        QVERIFY(code.moduleCount() > 0);
        code.setText(QString(3000, u'x'));
        QCOMPARE(code.moduleCount(), 0);
        QVERIFY(!code.isDark(0, 0));
    }
};

CORVESSA_TEST(QrModuleTest)
#include "tst_qr_module.moc"

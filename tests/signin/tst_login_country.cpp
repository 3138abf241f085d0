/*
 * Checks the table of login countries, its sorted form and its flags, and the rules that turn
 * typed text into a Ghanaian login number or reject it.
 */
#include "features/auth/login_country.h"
#include "utils/phone_matcher.h"
#include "sign_in_fixture.h"
#include "test_registry.h"

#include <QTest>

// The country table and the phone numbers phone login accepts.
class LoginCountryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void countryTable()
    {
        QCOMPARE(loginCountries().size(), 122);
        const QList<LoginCountry> sorted = loginCountriesSorted();
        QCOMPARE(sorted.first().isoCode, QStringLiteral("GH"));
        // By ISO code CI would come before CZ; the reverse order expected here shows that the list
        // is not sorted by code.
        const QStringList codes = codesOf(sorted);
        QVERIFY(codes.indexOf("CZ") < codes.indexOf("CI"));
        QVERIFY(codes.indexOf("CI") < codes.indexOf("DK"));
        for (const LoginCountry &c : loginCountries()) {
            QCOMPARE(c.isSupported, c.isoCode == QStringLiteral("GH"));
            const QList<uint> flag = c.flag.toUcs4();
            QCOMPARE(flag.size(), 2);
            // U+1F1E6 is the regional indicator for A, so the one for G, U+1F1EC, gives 6 + 'A' =
            // 'G'. toUcs4 is needed because each indicator takes two UTF-16 units.
            QCOMPARE(QChar(char16_t(flag.at(0) - 0x1F1E6 + 'A')), c.isoCode.at(0));
            QCOMPARE(QChar(char16_t(flag.at(1) - 0x1F1E6 + 'A')), c.isoCode.at(1));
        }
    }

    void normalisesLocalNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("national");
        QTest::newRow("with 0") << "0241234567" << "0241234567";
        QTest::newRow("without 0") << "241234567" << "0241234567";
        QTest::newRow("country code") << "233241234567" << "0241234567";
        QTest::newRow("plus, spaces") << "+233 24 123 4567" << "0241234567";
        QTest::newRow("country code and 0") << "+233 024 123 4567" << "0241234567";
        // Nine digits, but the leading 0 is not one of the nine that must follow it, so the number
        // is one short and normalises to nothing.
        QTest::newRow("0 and eight digits") << "024123456" << "";
        QTest::newRow("empty") << "" << "";
    }

    void normalisesLocalNumbers()
    {
        QFETCH(QString, text);
        QFETCH(QString, national);
        QCOMPARE(PhoneMatcher::normalizeGhanaLoginPhone(text), national);
        QCOMPARE(PhoneMatcher::isValidGhanaLoginPhone(text), !national.isEmpty());
    }

};

CORVESSA_TEST(LoginCountryTest)
#include "tst_login_country.moc"

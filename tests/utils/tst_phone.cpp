/*
 * Checks the phone number helpers: digit forms for looking a number up, a loose comparison of two
 * numbers, the national form used for sign-in, the country a number comes from, and its spacing on
 * screen. Each check has its own table, and the functions are called statically on plain strings,
 * so the rows share no state and can be changed one by one. An empty expected string stands for
 * "no result" in the sign-in and country tables.
 */
#include "test_registry.h"
#include "utils/phone_country.h"
#include "utils/phone_formatter.h"
#include "utils/phone_matcher.h"

#include <QTest>

class PhoneTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void candidates_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("no digits") << "+ ( ) -" << QStringList{};
        // The forms come in a fixed order: all digits, then the digits without leading zeros, then
        // the last ten. This number has just ten, so the last form would repeat the first.
        QTest::newRow("national") << "024 412 3456" << QStringList{"0244123456", "244123456"};
        // Twelve digits and no leading zero: the second form is the last ten, which begin inside
        // the country code.
        QTest::newRow("international") << "+233 24 412 3456" << QStringList{"233244123456", "3244123456"};
        // The last-10 forms of the digits and of the zero-stripped digits coincide: kept once.
        QTest::newRow("trunk zeros") << "00233244123456" << QStringList{"00233244123456", "233244123456", "3244123456"};
        // Stripping the zeros leaves nothing, and an empty form is not listed.
        QTest::newRow("only zeros") << "000" << QStringList{"000"};
    }

    void candidates()
    {
        QFETCH(QString, phone);
        QFETCH(QStringList, expected);
        QCOMPARE(PhoneMatcher::candidates(phone), expected);
    }

    void matchesLoose_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("match");
        // Both numbers end in 244123456 once the national one loses its leading zero.
        QTest::newRow("international vs national") << "+233 24 412 3456" << "0244123456" << true;
        QTest::newRow("national vs bare") << "0244123456" << "244123456" << true;
        QTest::newRow("international vs bare (suffix)") << "233244123456" << "244123456" << true;
        QTest::newRow("same digits, other punctuation") << "(024) 412-3456" << "0244123456" << true;
        // A shared tail is not enough. One number has to be the whole end of the other and, as the
        // next two rows show, have at least eight digits.
        QTest::newRow("common tail of 7 only") << "111 4123456" << "222 4123456" << false;
        QTest::newRow("8-digit suffix counts") << "99 12345678" << "12345678" << true;
        QTest::newRow("7-digit number is too short for a suffix") << "991234567" << "1234567" << false;
        QTest::newRow("different numbers") << "0244123456" << "0201234567" << false;
        QTest::newRow("empty side") << "" << "0244123456" << false;
        // The texts are equal, but with no digits on either side there is no number to compare.
        QTest::newRow("both without digits") << "abc" << "abc" << false;
    }

    void matchesLoose()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, match);
        QCOMPARE(PhoneMatcher::matchesLoose(a, b), match);
        // The order of the arguments must not matter, so each row is checked both ways.
        QCOMPARE(PhoneMatcher::matchesLoose(b, a), match);
    }

    // The sign-in tests cover the common shapes; these are the trimming edges.
    void loginNumber_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("national");
        // Eleven digits: without one zero they are 0244123456, and the last nine of these,
        // 244123456, get a single 0 in front.
        QTest::newRow("two trunk zeros: one dropped, last 9 kept") << "00244123456" << "0244123456";
        // One digit short of the nine needed, so there is no national form.
        QTest::newRow("eight digits") << "24412345" << "";
        QTest::newRow("spaced international") << "+233 24 412 3456" << "0244123456";
    }

    void loginNumber()
    {
        QFETCH(QString, phone);
        QFETCH(QString, national);
        QCOMPARE(PhoneMatcher::normalizeGhanaLoginPhone(phone), national);
        // The two functions have to agree: a number is valid exactly when its national form is not
        // empty.
        QCOMPARE(PhoneMatcher::isValidGhanaLoginPhone(phone), !national.isEmpty());
    }

    void country_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("label");
        // There is no country code here; the national form with its leading 0 is placed in Ghana.
        QTest::newRow("national Ghana") << "0244123456" << "Ghana" << "Phone number from Ghana";
        QTest::newRow("longest code wins") << "+971 50 123 4567" << "United Arab Emirates" << "Phone number from United Arab Emirates";
        QTest::newRow("one-digit code") << "+1 202 555 0123" << "United States" << "Phone number from United States";
        QTest::newRow("three-digit beats two-digit") << "+255 712 345 678" << "Tanzania" << "Phone number from Tanzania";
        QTest::newRow("name with an accent") << "+225 07 12 34 56" << "Côte d'Ivoire" << "Phone number from Côte d'Ivoire";
        QTest::newRow("unknown code") << "99999" << "" << "Phone number";
        QTest::newRow("no digits") << "" << "" << "Phone number";
    }

    void country()
    {
        QFETCH(QString, phone);
        QFETCH(QString, country);
        QFETCH(QString, label);
        // value_or() turns nullopt into the empty string that a row uses for an unknown country.
        QCOMPARE(PhoneCountry::fromPhone(phone).value_or(QString()), country);
        QCOMPARE(PhoneCountry::phoneOriginLabel(phone), label);
    }

    void format_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Ghana international") << "233244123456" << "+233 24 412 3456";
        // The national form is grouped 4-3-3, the international one 2-3-4 after the code.
        QTest::newRow("Ghana national") << " 0244123456 " << "0244 123 456";
        QTest::newRow("North America") << "+1 202-555-0123" << "+1 (202) 555-0123";
        // Without the plus the leading 1 is not taken as a country code, and the digits are shown
        // as given.
        QTest::newRow("11 digits without +1") << "12025550123" << "12025550123";
        // The typed spacing inside the number is kept; just the outer blanks go.
        QTest::newRow("other country trimmed") << "  +44 20 7946 0958 " << "+44 20 7946 0958";
        QTest::newRow("blanks") << "   " << "";
    }

    void format()
    {
        QFETCH(QString, phone);
        QFETCH(QString, shown);
        QCOMPARE(PhoneFormatter::format(phone), shown);
    }
};

CORVESSA_TEST(PhoneTest)
#include "tst_phone.moc"

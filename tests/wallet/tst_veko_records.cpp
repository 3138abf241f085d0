// The wallet's records as the service sends them: strict wallet, ledger, transfer and gift;
// tolerant packs and purchase; the short count and money forms; terms per user.
#include "core/prefs/preferences.h"
#include "core/session/session_keys.h"
#include "features/wallet/veko_models.h"
#include "features/wallet/veko_repository.h"
#include "features/wallet/veko_terms_acceptance.h"
#include "test_registry.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

// Checks the wallet's value types and money helpers on literal JSON and text, with no server or
// repository involved. Row-driven tests take their cases from a _data slot, where -1 or false in
// an expected column marks input that must be refused. JSON rows pass through objectFrom, which
// turns malformed text into an empty object instead of reporting it, so a typo in a literal shows
// up as a missing field. Refusal takes two forms: a CorvessaException, or an empty optional for a
// pack that cannot be offered. The terms test works on the sandbox's preferences, and its steps
// depend on their order.
QJsonObject objectFrom(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

// Has no closing brace, so that a row can add fields before closing it: kWallet + "}" is a
// complete wallet. Used alone it is malformed and objectFrom would give an empty object.
const QByteArray kWallet = R"({"id":9,"user_id":1,"balance":1500,"formatted_balance":null,"status":"active","created_at":"2026-01-05T09:00:00Z")";

} // namespace

class VekoRecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The unit is picked before rounding, so 999'999 is 999.999 thousand and prints as 1000.0K,
    // not 1.0M. Ties go up: 1250 is exactly 1.25 thousand, which rounding half to even would print
    // as 1.2K.
    void shortCount_data()
    {
        QTest::addColumn<qint64>("coins");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << qint64(999) << QStringLiteral("999");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("0");
        QTest::newRow("one thousand") << qint64(1000) << QStringLiteral("1.0K");
        QTest::newRow("tie rounds up") << qint64(1250) << QStringLiteral("1.3K");
        QTest::newRow("fifteen hundred") << qint64(1500) << QStringLiteral("1.5K");
        QTest::newRow("just under a million") << qint64(999'999) << QStringLiteral("1000.0K");
        QTest::newRow("millions") << qint64(2'500'000) << QStringLiteral("2.5M");
        QTest::newRow("millions tie") << qint64(1'250'000) << QStringLiteral("1.3M");
        QTest::newRow("two million") << qint64(2'000'000) << QStringLiteral("2.0M");
    }
    void shortCount()
    {
        QFETCH(qint64, coins);
        QFETCH(QString, text);
        QCOMPARE(VekoMoney::shortCount(coins), text);
    }

    // A price may be JSON text or a number, and both give pesewas, 100 to the cedi: "12.5" and
    // 12.5 are 1250. A third decimal is refused, not rounded. The last row has twenty digits, more
    // than a qint64 holds, and must come back empty, not wrapped.
    void money_data()
    {
        QTest::addColumn<QByteArray>("price"); // a JSON value
        QTest::addColumn<qint64>("pesewas");   // -1: unreadable
        QTest::newRow("text with cents") << QByteArray(R"("12.50")") << qint64(1250);
        QTest::newRow("text one decimal") << QByteArray(R"("12.5")") << qint64(1250);
        QTest::newRow("number") << QByteArray("12.5") << qint64(1250);
        QTest::newRow("whole number") << QByteArray("10") << qint64(1000);
        QTest::newRow("three decimals") << QByteArray(R"("12.505")") << qint64(-1);
        QTest::newRow("negative") << QByteArray(R"("-1")") << qint64(-1);
        QTest::newRow("words") << QByteArray(R"("ten")") << qint64(-1);
        QTest::newRow("null") << QByteArray("null") << qint64(-1);
        QTest::newRow("past 64 bits") << QByteArray(R"("99999999999999999999")") << qint64(-1);
    }
    void money()
    {
        QFETCH(QByteArray, price);
        QFETCH(qint64, pesewas);
        // The bare value is wrapped in an array because Qt's document holds an array or object at
        // its top; a lone null or quoted text goes through the same way.
        const QJsonValue value = QJsonDocument::fromJson("[" + price + "]").array().at(0);
        const std::optional<qint64> read = VekoMoney::pesewasFromCedi(value);
        QCOMPARE(read.value_or(-1), pesewas);
        // The expected text pads the pesewas to two digits: 1000 splits into 10 and 0 and must
        // read GHS 10.00.
        if (read)
            QCOMPARE(VekoMoney::formatCedi(*read), QStringLiteral("GHS %1.%2").arg(pesewas / 100).arg(pesewas % 100, 2, 10, QLatin1Char('0')));
    }

    // A leading zero does not mean octal: 0500 is 500, not 320. The largest row is 2^63 - 1, the
    // top of qint64, and must survive exactly, while forty digits overflow and give none.
    void amountParses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("amount"); // -1: none
        QTest::newRow("digits") << QStringLiteral("500") << qint64(500);
        QTest::newRow("leading zero") << QStringLiteral("0500") << qint64(500);
        QTest::newRow("empty") << QString() << qint64(-1);
        QTest::newRow("sign") << QStringLiteral("-5") << qint64(-1);
        QTest::newRow("largest") << QStringLiteral("9223372036854775807") << qint64(9223372036854775807);
        QTest::newRow("forty digits") << QStringLiteral("1234567890123456789012345678901234567890") << qint64(-1);
    }
    void amountParses()
    {
        QFETCH(QString, text);
        QFETCH(qint64, amount);
        QCOMPARE(VekoMoney::parseAmount(text).value_or(-1), amount);
    }

    // A missing can_transact counts as true. The balance is strict: the text "1500" fails here,
    // though a pack accepts its coins as text. In failing rows the canTransact column is filler
    // and is not compared.
    void walletReads_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<bool>("canTransact");
        QTest::newRow("without can_transact") << kWallet + "}" << true << true;
        QTest::newRow("can_transact false") << kWallet + R"(,"can_transact":false})" << true << false;
        QTest::newRow("balance as text") << QByteArray(R"({"id":9,"user_id":1,"balance":"1500","status":"a","created_at":"2026-01-05T09:00:00Z"})") << false << true;
        QTest::newRow("no status") << QByteArray(R"({"id":9,"user_id":1,"balance":1,"created_at":"2026-01-05T09:00:00Z"})") << false << true;
        QTest::newRow("bad date") << QByteArray(R"({"id":9,"user_id":1,"balance":1,"status":"a","created_at":"soon"})") << false << true;
    }
    void walletReads()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, reads);
        QFETCH(bool, canTransact);
        // The catch is the expected path for rows that must not read; if such a row parses after
        // all, QVERIFY(reads) fails it. The readable rows share kWallet, hence the fixed 1500: a
        // readable row with another balance would need its own column.
        try {
            const VekoWallet wallet = VekoWallet::fromJson(objectFrom(json));
            QVERIFY(reads);
            QCOMPARE(wallet.canTransact, canTransact);
            QCOMPARE(wallet.balance, 1500);
        } catch (const CorvessaException &) {
            QVERIFY(!reads);
        }
    }

    // Coins with a fraction are cut, not rounded: 99.9 gives 99. An absent bonus is 0. A price or
    // coin count that cannot be read gives no pack rather than an exception.
    void packsRead_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("pesewas"); // -1: not offered
        QTest::addColumn<qint64>("coins");
        QTest::addColumn<qint64>("bonus");
        QTest::newRow("texts") << QByteArray(R"({"id":"2","name":"P","price_ghs":"12.50","coins":"100"})") << qint64(1250) << qint64(100) << qint64(0);
        QTest::newRow("fractional coins") << QByteArray(R"({"id":2,"name":"P","price_ghs":5,"coins":99.9,"bonus_coins":50})") << qint64(500) << qint64(99) << qint64(50);
        QTest::newRow("unreadable price") << QByteArray(R"({"id":2,"name":"P","price_ghs":"free","coins":100})") << qint64(-1) << qint64(0) << qint64(0);
        QTest::newRow("missing price") << QByteArray(R"({"id":2,"name":"P","coins":100})") << qint64(-1) << qint64(0) << qint64(0);
        QTest::newRow("unreadable coins") << QByteArray(R"({"id":2,"name":"P","price_ghs":5,"coins":"many"})") << qint64(-1) << qint64(0) << qint64(0);
    }
    void packsRead()
    {
        QFETCH(QByteArray, json);
        QFETCH(qint64, pesewas);
        QFETCH(qint64, coins);
        QFETCH(qint64, bonus);
        const std::optional<VekoPack> pack = VekoPack::fromJson(objectFrom(json));
        QCOMPARE(pack.has_value(), pesewas >= 0);
        // Leaves before the optional is dereferenced; the zeros in the rows without a pack are
        // never compared.
        if (!pack)
            return;
        QCOMPARE(pack->pricePesewas, pesewas);
        QCOMPARE(pack->coins, coins);
        QCOMPARE(pack->bonusCoins, bonus);
    }

    // A missing name throws, unlike a bad price, which gives an empty optional. The repository's
    // list depends on the difference: a bad price drops one pack, a missing name fails the load.
    void packWithoutNameFails()
    {
        QVERIFY_THROWS_EXCEPTION(CorvessaException, VekoPack::fromJson(objectFrom(R"({"id":2,"price_ghs":5,"coins":100})")));
    }

    // A null group_id is treated like an absent one, and both results refuse it. The last row
    // separates the two types: a message_id sent as text fails the gift but leaves the transfer
    // readable.
    void answersRead_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("transferReads");
        QTest::addColumn<bool>("giftReads");
        const QByteArray base = R"("entry_id":1,"coins":5,"new_balance":10,"to_user_id":2,"created_at":"2026-01-05T09:00:00Z")";
        QTest::newRow("complete") << "{" + base + R"(,"group_id":"g"})" << true << true;
        QTest::newRow("without group_id") << "{" + base + "}" << false << false;
        QTest::newRow("group_id null") << "{" + base + R"(,"group_id":null})" << false << false;
        QTest::newRow("message id as text") << "{" + base + R"(,"group_id":"g","message_id":"4"})" << true << false;
    }
    void answersRead()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, transferReads);
        QFETCH(bool, giftReads);
        // Takes the parser as a callable so that both result types share one check. Another
        // exception type is not caught here and so does not pass for a refusal.
        const auto reads = [](auto parse) {
            try {
                parse();
                return true;
            } catch (const CorvessaException &) {
                return false;
            }
        };
        QCOMPARE(reads([&] { (void)TransferResult::fromJson(objectFrom(json)); }), transferReads);
        QCOMPARE(reads([&] { (void)GiftResult::fromJson(objectFrom(json)); }), giftReads);
    }

    // The balance check looks at the code or the message: "Not enough" qualifies by its code,
    // "Insufficient funds" by its wording with no code at all. A missing code prints as null.
    void exceptionText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("code"); // empty: none
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("insufficient");
        QTest::newRow("coins") << QStringLiteral("Not enough") << QStringLiteral("INSUFFICIENT_BALANCE")
                               << QStringLiteral("VekoApiException: Not enough (code: INSUFFICIENT_BALANCE)") << true;
        QTest::newRow("payment wallet") << QStringLiteral("Top up") << QStringLiteral("INSUFFICIENT_QWN_BALANCE")
                                        << QStringLiteral("VekoApiException: Top up (code: INSUFFICIENT_QWN_BALANCE)") << true;
        QTest::newRow("word in capitals") << QStringLiteral("Insufficient funds") << QString()
                                          << QStringLiteral("VekoApiException: Insufficient funds (code: null)") << true;
        QTest::newRow("self") << QStringLiteral("No") << QStringLiteral("SELF_TRANSFER") << QStringLiteral("VekoApiException: No (code: SELF_TRANSFER)") << false;
    }
    void exceptionText()
    {
        QFETCH(QString, message);
        QFETCH(QString, code);
        QFETCH(QString, text);
        QFETCH(bool, insufficient);
        const VekoApiException error(message, code.isEmpty() ? std::nullopt : std::optional<QString>(code));
        QCOMPARE(error.toString(), text);
        QCOMPARE(error.isInsufficientBalance(), insufficient);
    }

    // An acceptance given on the device before the per-user keys counts for nobody, and is gone
    // after the first look; each user keeps their own; without a user nothing is stored.
    void termsArePerUser()
    {
        TestSandbox sandbox;
        Preferences &prefs = sandbox.prefs();
        prefs.setBool(QStringLiteral("veko_wallet_terms_accepted_v1"), true);
        prefs.setInt(SessionKeys::userId, 1);
        QVERIFY(!isVekoTermsAccepted(prefs));
        // The lookup above deletes the old key even though it answers false, so this check has to
        // come after it.
        QVERIFY(!prefs.contains(QStringLiteral("veko_wallet_terms_accepted_v1")));
        setVekoTermsAccepted(prefs, true);
        QVERIFY(isVekoTermsAccepted(prefs));
        // The user's id is appended to the old key, so user 1 gets the suffix _1.
        QCOMPARE(prefs.getBool(QStringLiteral("veko_wallet_terms_accepted_v1_1")), std::optional<bool>(true));

        // User 1's stored true must not show through after the switch.
        prefs.setInt(SessionKeys::userId, 2);
        QVERIFY(!isVekoTermsAccepted(prefs));
        // Withdrawing stores false under the user's key instead of removing it, which is why a
        // value is still read back below.
        setVekoTermsAccepted(prefs, true);
        setVekoTermsAccepted(prefs, false);
        QVERIFY(!isVekoTermsAccepted(prefs));
        QCOMPARE(prefs.getBool(QStringLiteral("veko_wallet_terms_accepted_v1_2")), std::optional<bool>(false));

        // Without a user id there is no key to build, so the set has nowhere to write and the
        // lookup answers false.
        prefs.remove(SessionKeys::userId);
        setVekoTermsAccepted(prefs, true);
        QVERIFY(!isVekoTermsAccepted(prefs));
        QCOMPARE(vekoTermsKeyForUserId(std::nullopt), std::nullopt);
    }
};

// The .moc include that follows is needed because a class with Q_OBJECT is defined in a .cpp file.
CORVESSA_TEST(VekoRecordsTest)
#include "tst_veko_records.moc"

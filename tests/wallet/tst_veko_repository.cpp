// The wallet's REST client against the stand-in: reads, the failure of each operation, and that
// an operation whose answer was lost is carried out once however often the user tries again.
#include "core/analytics/usage_actions.h"
#include "features/wallet/veko_repository.h"
#include "stand_api_fixture.h"
#include "test_registry.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

constexpr qint64 kMe = 1;
constexpr qint64 kBen = 2;

// The repository is declared after usage, which it is given, so it is destroyed first.
struct VekoFixture : StandApiFixture {
    UsageActions usage;
    QList<QPair<QString, QJsonObject>> actions;
    std::unique_ptr<VekoRepository> repository;

    VekoFixture()
    {
        QVERIFY(start());
        // The token is issued for kMe, which makes kMe the sender, buyer and wallet owner in the
        // requests that follow.
        await(api->saveToken(server.world().issueToken(kMe)));
        // Keeps the action name and its properties and drops the middle argument, so tests can
        // compare exactly what was recorded.
        usage.install([this](const QString &action, const QString &, const QJsonObject &properties) { actions.append({action, properties}); });
        repository = std::make_unique<VekoRepository>(*api, usage);
    }

    // Replaces the stand's own handling of a route, so no coins move and no card appears for it.
    // The path is given without /api/v1. The lambda captures by copy because it runs on a later
    // request, when these arguments are gone.
    void answer(const QString &method, const QString &path, int status, const QByteArray &body, const QByteArray &type = "application/json")
    {
        server.overrideRoute(method, QStringLiteral("/api/v1") + path,
                             [=](const StandRequest &) { return StandResponse{status, body, type, {}, StandResponse::Delivery::Answer}; });
    }
    // Gives the JSON bodies the server received, so tests check what was really sent. Callers
    // index the list by attempt, 0 being the first. A body that is not a JSON object appears as an
    // empty one.
    QList<QJsonObject> posted(const QString &path)
    {
        QList<QJsonObject> bodies;
        for (const StandRequest &request : server.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/v1") + path))
            bodies.append(QJsonDocument::fromJson(request.body).object());
        return bodies;
    }
    qint64 coinsOf(qint64 user) { return server.world().veko.balanceOf(user); }
    // Gifts count too: the stand posts the same veko_transfer type for them, as the tests with a
    // gift to kBen rely on.
    int coinCards()
    {
        int cards = 0;
        for (const auto &message : server.world().chats().conversationBetween(kMe, kBen).messages)
            cards += message.type == QStringLiteral("veko_transfer") ? 1 : 0;
        return cards;
    }
};

// Runs `task` to its end and hands back what it threw (none when it succeeded).
template <typename T>
std::exception_ptr failureOf(QCoro::Task<T> task)
{
    try {
        (void)await(std::move(task));
    } catch (...) {
        // Holds the exception with its real type, so that thrownAs can sort it out later.
        return std::current_exception();
    }
    return nullptr;
}

// Rethrows the stored exception to match it by type. Success and an exception of another type both
// give an empty optional, so QVERIFY on the result fails for either. A class derived from E
// matches as well, but the returned copy keeps just its E part.
template <typename E>
std::optional<E> thrownAs(const std::exception_ptr &error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const E &e) {
        return e;
    } catch (...) {
    }
    return std::nullopt;
}

// The operation's name, then a lower-case version 4 UUID: the 4 opening the third group is the
// version, and 8, 9, a or b opening the fourth is the variant.
const QRegularExpression kUuidKey(QStringLiteral("^(transfer|gift|purchase)_[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));

} // namespace

class VekoRepositoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // An absent or null ledger reads as no entries, but a list holding 3 beside a good entry fails
    // the whole load instead of being shortened. A wallet body without data fails too.
    void walletIsRead_data()
    {
        QTest::addColumn<QByteArray>("body"); // empty: the stand's own answer
        QTest::addColumn<int>("entries");     // -1: the load fails
        const QByteArray wallet = R"("wallet":{"id":9,"user_id":1,"balance":40,"status":"active","created_at":"2026-01-05T09:00:00Z"})";
        const QByteArray entry = R"({"id":1,"type":"purchase","type_label":"P","direction":"credit","coins":5,"formatted_coins":"+5","status":"completed","created_at":"2026-01-05T09:00:00Z","created_at_human":"now"})";
        QTest::newRow("stand") << QByteArray() << 0;
        QTest::newRow("ledger under data") << R"({"data":{)" + wallet + R"(,"recent_transactions":{"data":[)" + entry + "]}}}" << 1;
        QTest::newRow("ledger absent") << R"({"data":{)" + wallet + "}}" << 0;
        QTest::newRow("ledger null") << R"({"data":{)" + wallet + R"(,"recent_transactions":null}})" << 0;
        QTest::newRow("ledger item not an object") << R"({"data":{)" + wallet + R"(,"recent_transactions":[)" + entry + ",3]}}" << -1;
        QTest::newRow("balance as text") << QByteArray(R"({"data":{"wallet":{"id":9,"user_id":1,"balance":"40","status":"a","created_at":"2026-01-05T09:00:00Z"}}})") << -1;
        QTest::newRow("no data") << QByteArray(R"({"wallet":{}})") << -1;
    }
    void walletIsRead()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, entries);
        VekoFixture f;
        if (!body.isEmpty())
            f.answer(QStringLiteral("GET"), QStringLiteral("/veko/wallet"), 200, body);
        try {
            const VekoWalletPage page = await(f.repository->getWallet());
            // A list size is never -1, so a row that should fail but loads is caught here.
            QCOMPARE(page.recentTransactions.size(), entries);
            // The readable canned bodies carry a balance of 40; with an empty body the stand's
            // starting coins are expected.
            QCOMPARE(page.wallet.balance, body.isEmpty() ? StandVeko::kStartingCoins : 40);
        } catch (const CorvessaException &) {
            QCOMPARE(entries, -1);
        }
    }

    // Here a missing data field means an empty list, unlike in the wallet, while a bare array
    // fails. Of the two packs in the unreadable-price row the one priced "x" is dropped and "2.5"
    // is shown as GHS 2.50.
    void packsAreRead_data()
    {
        QTest::addColumn<QByteArray>("body"); // empty: the stand's own answer
        QTest::addColumn<QString>("prices");  // "fail": the load fails
        QTest::newRow("stand") << QByteArray() << QStringLiteral("GHS 5.00|GHS 12.50|GHS 40.00");
        QTest::newRow("bare array") << QByteArray(R"([{"id":1,"name":"a","price_ghs":1,"coins":1}])") << QStringLiteral("fail");
        QTest::newRow("no data") << QByteArray(R"({"packs":[]})") << QString();
        QTest::newRow("unreadable price left out") << QByteArray(R"({"data":[{"id":1,"name":"a","price_ghs":"x","coins":1},{"id":2,"name":"b","price_ghs":"2.5","coins":1}]})")
                                                   << QStringLiteral("GHS 2.50");
        QTest::newRow("nameless pack") << QByteArray(R"({"data":[{"id":1,"price_ghs":1,"coins":1}]})") << QStringLiteral("fail");
    }
    void packsAreRead()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, prices);
        VekoFixture f;
        if (!body.isEmpty())
            f.answer(QStringLiteral("GET"), QStringLiteral("/veko/packs"), 200, body);
        try {
            QStringList shown;
            for (const VekoPack &pack : await(f.repository->getPacks()))
                shown.append(VekoMoney::formatCedi(pack.pricePesewas));
            // An empty list joins to an empty string, which equals the null QString of the no-data
            // row. Formatted prices start with GHS, so a load that succeeds cannot pass for
            // "fail".
            QCOMPARE(shown.join(u'|'), prices);
        } catch (const CorvessaException &) {
            QCOMPARE(prices, QStringLiteral("fail"));
        }
    }

    // Coins leave one balance for the other, both ledgers say so, and the pair's chat shows the card.
    void transferMovesCoins()
    {
        VekoFixture f;
        const TransferResult result = await(f.repository->transfer(kBen, 500));
        QCOMPARE(result.newBalance, StandVeko::kStartingCoins - 500);
        // The server's own balances are checked as well as the answer, since newBalance alone
        // would not show that kBen was credited.
        QCOMPARE(f.coinsOf(kMe), StandVeko::kStartingCoins - 500);
        QCOMPARE(f.coinsOf(kBen), StandVeko::kStartingCoins + 500);
        QCOMPARE(f.coinCards(), 1);
        const VekoWalletPage page = await(f.repository->getWallet());
        QCOMPARE(page.wallet.balance, StandVeko::kStartingCoins - 500);
        QCOMPARE(page.recentTransactions.size(), 1);
        QCOMPARE(page.recentTransactions.first().direction, QStringLiteral("debit"));
        QCOMPARE(page.recentTransactions.first().balanceAfter, std::optional<qint64>(StandVeko::kStartingCoins - 500));
        const QJsonObject body = f.posted(QStringLiteral("/veko/transfer")).constFirst();
        // A note that was not given is left out of the body altogether.
        QVERIFY(!body.contains(QStringLiteral("note")));
        QVERIFY2(kUuidKey.match(body.value(QStringLiteral("idempotency_key")).toString()).hasMatch(),
                 qPrintable(body.value(QStringLiteral("idempotency_key")).toString()));
    }

    // Each new intent gets its own key; an intent that got a definite answer starts afresh.
    void keysBelongToIntents()
    {
        // The three sends agree in recipient and amount, and the first two agree in everything, so
        // the keys cannot be derived from the arguments alone.
        VekoFixture f;
        (void)await(f.repository->transfer(kBen, 10));
        (void)await(f.repository->transfer(kBen, 10));
        (void)await(f.repository->transfer(kBen, 10, QStringLiteral("  ")));
        const QList<QJsonObject> bodies = f.posted(QStringLiteral("/veko/transfer"));
        QCOMPARE(bodies.size(), 3);
        QSet<QString> keys;
        for (const QJsonObject &body : bodies)
            keys.insert(body.value(QStringLiteral("idempotency_key")).toString());
        QCOMPARE(keys.size(), 3);
        // A note of blanks is sent as typed, neither trimmed nor dropped.
        QCOMPARE(bodies.at(2).value(QStringLiteral("note")).toString(), QStringLiteral("  "));
        // Three sends of 10 make 30: the service took none of them for a repeat.
        QCOMPARE(f.coinsOf(kMe), StandVeko::kStartingCoins - 30);
    }

    // The first two rows are refusals by the stand, with a code; they settle the intent, so a
    // second try gets a new key. The HTML page has no readable error, so the message falls back to
    // a general one without a code, and the key is kept for the retry.
    void failuresAreMapped_data()
    {
        QTest::addColumn<qint64>("to");
        QTest::addColumn<qint64>("coins");
        QTest::addColumn<QByteArray>("html"); // a page answered with status 500 instead of the stand's
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("insufficient");
        QTest::addColumn<bool>("sameKeyAgain"); // a retry must carry the first key
        QTest::newRow("too many coins") << kBen << qint64(1'000'000) << QByteArray() << QStringLiteral("Insufficient balance.")
                                        << QStringLiteral("INSUFFICIENT_BALANCE") << true << false;
        QTest::newRow("to oneself") << kMe << qint64(5) << QByteArray() << QStringLiteral("You cannot send coins to yourself.")
                                    << QStringLiteral("SELF_TRANSFER") << false << false;
        QTest::newRow("html page") << kBen << qint64(5) << QByteArray("<html><body>Server Error</body></html>")
                                   << QStringLiteral("An error occurred") << QString() << false << true;
    }
    void failuresAreMapped()
    {
        QFETCH(qint64, to);
        QFETCH(qint64, coins);
        QFETCH(QByteArray, html);
        QFETCH(QString, message);
        QFETCH(QString, code);
        QFETCH(bool, insufficient);
        QFETCH(bool, sameKeyAgain);
        VekoFixture f;
        if (!html.isEmpty())
            f.answer(QStringLiteral("POST"), QStringLiteral("/veko/transfer"), 500, html, "text/html");
        // Two attempts with the same arguments are needed to see whether the key is reused.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const std::optional<VekoApiException> error = thrownAs<VekoApiException>(failureOf(f.repository->transfer(to, coins)));
            QVERIFY(error);
            QCOMPARE(error->message(), message);
            QCOMPARE(error->code().value_or(QString()), code);
            QCOMPARE(error->isInsufficientBalance(), insufficient);
            // Holds for the HTML page too, although its key is kept: reusing the key and reporting
            // an unknown outcome are separate decisions.
            QVERIFY(!error->outcomeUnknown());
        }
        const QList<QJsonObject> bodies = f.posted(QStringLiteral("/veko/transfer"));
        // Compares the equality itself with the column, so a key wrongly kept fails as surely as
        // one wrongly renewed.
        QCOMPARE(bodies.at(0).value(QStringLiteral("idempotency_key")) == bodies.at(1).value(QStringLiteral("idempotency_key")), sameKeyAgain);
        QCOMPARE(f.coinsOf(kMe), StandVeko::kStartingCoins);
    }

    // The service moved the coins but its answer came after the client stopped waiting: the
    // user is told the outcome is unknown, and trying again settles it without moving more.
    void lostAnswerMovesCoinsOnce()
    {
        VekoFixture f;
        // Delays the answer but not the work: the stand still moves the coins at once.
        f.server.delay(QStringLiteral("POST"), QStringLiteral("/api/v1/veko/transfer"), 600'000);
        std::exception_ptr failure;
        bool ended = false;
        // The transfer is started without being awaited, because the test has to advance the clock
        // while it hangs. Everything is passed as a parameter: captures would live in the
        // temporary lambda, which is gone while the coroutine is still suspended. The references
        // point to the test's locals, which must live until done is set; that flag is the one sign
        // that the coroutine has ended.
        [](VekoRepository &repository, std::exception_ptr &error, bool &done) -> QCoro::Task<> {
            try {
                (void)co_await repository.transfer(kBen, 500);
            } catch (...) {
                error = std::current_exception();
            }
            done = true;
        }(*f.repository, failure, ended);
        // The coins must have arrived before the clock moves. Otherwise the client could give up
        // before the stand handled the request, and the retry would be a first transfer instead of
        // a repeat.
        QTRY_COMPARE(f.coinsOf(kBen), StandVeko::kStartingCoins + 500);
        // Takes the client past its waiting time without real time passing.
        f.sandbox.clock().advance(31'000);
        QTRY_VERIFY(ended);
        const std::optional<VekoApiException> error = thrownAs<VekoApiException>(failure);
        QVERIFY(error);
        QVERIFY(error->outcomeUnknown());

        // Lifts the delay, so that the retry is answered.
        f.server.clearOverrides();
        // The same recipient and amount continue the unsettled intent with its first key. The
        // stand recognises it and reports the balance after one transfer of 500, not two.
        const TransferResult retried = await(f.repository->transfer(kBen, 500));
        QCOMPARE(retried.newBalance, StandVeko::kStartingCoins - 500);
        QCOMPARE(f.coinsOf(kMe), StandVeko::kStartingCoins - 500);
        QCOMPARE(f.coinCards(), 1);
        const QList<QJsonObject> bodies = f.posted(QStringLiteral("/veko/transfer"));
        QCOMPARE(bodies.size(), 2);
        QCOMPARE(bodies.at(0).value(QStringLiteral("idempotency_key")), bodies.at(1).value(QStringLiteral("idempotency_key")));
    }

    // A 2xx the client cannot read still means the service did it: it is told apart from a
    // failure, and the intent is settled (the next send is a new one).
    void unreadableAnswerCountsAsDone()
    {
        VekoFixture f;
        // Makes the stand carry out the operation but leave out group_id, without which neither
        // TransferResult nor GiftResult can be read.
        f.server.world().veko.omitGroupId = true;
        QVERIFY(thrownAs<VekoUnreadableAnswerException>(failureOf(f.repository->transfer(kBen, 50))));
        QCOMPARE(f.coinsOf(kMe), StandVeko::kStartingCoins - 50);
        QVERIFY(thrownAs<VekoUnreadableAnswerException>(failureOf(f.repository->gift(50, std::nullopt, kBen))));
        // Repeats the first transfer exactly. Had the client kept the old key, the stand would
        // have seen a repeat and the total would be 100; with a new key it is 3 × 50 = 150.
        QVERIFY(thrownAs<VekoUnreadableAnswerException>(failureOf(f.repository->transfer(kBen, 50))));
        QCOMPARE(f.coinsOf(kMe), StandVeko::kStartingCoins - 150);
        QCOMPARE(f.coinCards(), 3);
    }

    void purchaseCreditsOnce()
    {
        VekoFixture f;
        const QList<VekoPack> packs = await(f.repository->getPacks());
        // Bound to the order of the stand's packs: the second one costs GHS 12.50 and credits 550
        // coins.
        const VekoPack party = packs.at(1);
        QCOMPARE(VekoMoney::formatCedi(party.pricePesewas), QStringLiteral("GHS 12.50"));
        f.server.delay(QStringLiteral("POST"), QStringLiteral("/api/v1/veko/purchase/initiate"), 600'000);
        bool ended = false;
        // The exception is swallowed because this test needs to know just that the first attempt
        // ended; the retry below shows whether it was counted twice.
        [](VekoRepository &repository, qint64 pack, bool &done) -> QCoro::Task<> {
            try {
                (void)co_await repository.purchasePack(pack);
            } catch (...) {
            }
            done = true;
        }(*f.repository, party.id, ended);
        QTRY_COMPARE(f.coinsOf(kMe), StandVeko::kStartingCoins + 550);
        f.sandbox.clock().advance(31'000);
        QTRY_VERIFY(ended);
        f.server.clearOverrides();
        // The repeat reports the 550 coins of the purchase already made, while the balance does
        // not rise again.
        const PurchaseResult result = await(f.repository->purchasePack(party.id));
        QCOMPARE(result.coinsCredited, 550);
        QCOMPARE(result.pricePesewas, std::optional<qint64>(1250));
        QCOMPARE(f.coinsOf(kMe), StandVeko::kStartingCoins + 550);
        // The money side is checked too: charging twice would take 2500 pesewas instead of 1250.
        QCOMPARE(f.server.world().veko.moneyOf(kMe), StandVeko::kStartingPesewas - 1250);
        QVERIFY(f.posted(QStringLiteral("/veko/purchase/initiate")).constFirst().value(QStringLiteral("idempotency_key")).toString().startsWith(QStringLiteral("purchase_")));

        // Leaves 100 pesewas, too little for a price of 1250. The purchase before was settled by
        // its answer, so this one is a new intent; under the old key the stand would see a repeat
        // instead of a new charge to refuse.
        f.server.world().veko.pesewas.insert(kMe, 100);
        const std::optional<VekoApiException> poor = thrownAs<VekoApiException>(failureOf(f.repository->purchasePack(party.id)));
        QVERIFY(poor && poor->isInsufficientBalance());
        QCOMPARE(poor->code(), std::optional<QString>(QStringLiteral("INSUFFICIENT_QWN_BALANCE")));
    }

    // When toAnn is true the gift goes to kBen, user 2. Without a recipient the recorded
    // properties leave to_user_id out instead of holding a null.
    void giftIsRecorded_data()
    {
        QTest::addColumn<bool>("toAnn");
        QTest::addColumn<QByteArray>("properties");
        QTest::newRow("to Ann") << true << QByteArray(R"({"coins":20,"to_user_id":2})");
        QTest::newRow("no recipient") << false << QByteArray(R"({"coins":20})");
    }
    void giftIsRecorded()
    {
        QFETCH(bool, toAnn);
        QFETCH(QByteArray, properties);
        VekoFixture f;
        if (!toAnn) // a gift to a post, say: the stand only knows gifts to people
            f.answer(QStringLiteral("POST"), QStringLiteral("/veko/gift"), 200,
                     R"({"data":{"entry_id":1,"coins":20,"new_balance":1,"to_user_id":0,"group_id":"g","created_at":"2026-01-05T09:00:00Z"}})");
        QVERIFY(!failureOf(f.repository->gift(20, std::nullopt, toAnn ? std::optional<qint64>(kBen) : std::nullopt)));
        const QJsonObject body = f.posted(QStringLiteral("/veko/gift")).constFirst();
        QCOMPARE(body.contains(QStringLiteral("to_user_id")), toAnn);
        QVERIFY(body.value(QStringLiteral("idempotency_key")).toString().startsWith(QStringLiteral("gift_")));
        // One gift makes one record, with nothing else reported beside it.
        QCOMPARE(f.actions.size(), 1);
        QCOMPARE(f.actions.first().first, QStringLiteral("gift_sent"));
        // Compares parsed objects, so the order of the properties does not matter.
        QCOMPARE(f.actions.first().second, QJsonDocument::fromJson(properties).object());
        // The canned answer bypasses the stand's chat, so the gift without a recipient leaves no
        // card.
        QCOMPARE(f.coinCards(), toAnn ? 1 : 0);
    }
};

CORVESSA_TEST(VekoRepositoryTest)
#include "tst_veko_repository.moc"

// Hidden chats: per-user scopes, the move of unscoped values, the stored secret code and the
// search filter.
#include "core/prefs/preferences.h"
#include "core/providers/provider_container.h"
#include "core/session/session_keys.h"
#include "data/chats/hidden/hidden_chat_service.h"
#include "data/chats/hidden/secret_code_hash.h"
#include "test_registry.h"
#include "test_support.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

namespace {

// The service works on the sandbox's preferences, so a test can write raw keys and see how the
// service reads them, or the reverse. The sandbox has to be declared first because the service is
// built from it.
struct HiddenChatsFixture {
    TestSandbox sandbox;
    HiddenChatService service{sandbox.prefs()};
    Preferences &prefs() { return sandbox.prefs(); }
    // Both keys are removed first, so an id left out is truly absent and nothing remains from the
    // sign-in before. For example, signing in as 99 after user 42 with account 7 leaves no account
    // id.
    void signInAs(std::optional<qint64> userId, std::optional<qint64> accountId = std::nullopt)
    {
        prefs().remove(SessionKeys::userId);
        prefs().remove(SessionKeys::currentAccountId);
        if (userId)
            prefs().setInt(SessionKeys::userId, *userId);
        if (accountId)
            prefs().setInt(SessionKeys::currentAccountId, *accountId);
    }
    // The key ends in the current scope, so the result changes with whoever is signed in. It is
    // empty when no code is stored.
    QString storedHash() { return prefs().getString(QStringLiteral("hidden_chat_secret_code_hash://") + service.currentScope()).value_or(QString()); }
};

// The extra fields are copied first, so the type and id given as arguments win over fields of the
// same name.
QJsonObject hit(const char *type, const QJsonValue &id, const QJsonObject &extra = {})
{
    QJsonObject o = extra;
    o.insert("type", QString::fromLatin1(type));
    o.insert("id", id);
    return o;
}

} // namespace

// Many checks read the stored keys by their full text. Changing a key or a scope prefix in the
// service would cut people off from values already saved, and these tests would then fail.
class HiddenChatsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void scopeFollowsTheSignedInUser_data()
    {
        QTest::addColumn<std::optional<qint64>>("userId");
        QTest::addColumn<std::optional<qint64>>("accountId");
        QTest::addColumn<QString>("key");
        // The user id wins when both ids are present: 42 and 7 give the scope u42, not a7.
        QTest::newRow("user") << std::optional<qint64>(42) << std::optional<qint64>(7) << "hidden_conversation_ids://u42";
        QTest::newRow("account only") << std::optional<qint64>() << std::optional<qint64>(7) << "hidden_conversation_ids://a7";
        QTest::newRow("neither") << std::optional<qint64>() << std::optional<qint64>() << "hidden_conversation_ids://anon";
    }
    void scopeFollowsTheSignedInUser()
    {
        QFETCH(std::optional<qint64>, userId);
        QFETCH(std::optional<qint64>, accountId);
        QFETCH(QString, key);
        HiddenChatsFixture f;
        f.signInAs(userId, accountId);
        await(f.service.hideConversation(15));
        QCOMPARE(f.prefs().getStringList(key), std::optional<QStringList>(QStringList{"15"}));
        // Another user must see nothing of the first one's list, and signing back in must find it
        // untouched.
        f.signInAs(99);
        QCOMPARE(await(f.service.hiddenConversationIds()), QList<qint64>{});
        f.signInAs(userId, accountId);
        QCOMPARE(await(f.service.hiddenConversationIds()), QList<qint64>{15});
    }

    void legacyValuesMoveIntoAnEmptyScopeOnly_data()
    {
        QTest::addColumn<bool>("scopeHasData");
        QTest::newRow("empty scope") << false;
        QTest::newRow("scope with a flag") << true;
    }
    void legacyValuesMoveIntoAnEmptyScopeOnly()
    {
        QFETCH(bool, scopeHasData);
        HiddenChatsFixture f;
        f.signInAs(42);
        // The entry "x" is not a number and is dropped in the move, so the list becomes 3 and 5.
        f.prefs().setStringList("hidden_conversation_ids", {"3", "x", "5"});
        f.prefs().setString("hidden_chat_secret_code_hash", SecretCodeHash::legacyFnv("1234"));
        f.prefs().setBool("hidden_chat_onboarded", true);
        // The flag is false, yet its mere presence counts as data and stops the move. Neither the
        // old ids nor the old code are then taken over.
        if (scopeHasData)
            f.prefs().setBool("hidden_chat_onboarded://u42", false);
        QCOMPARE(await(f.service.hiddenConversationIds()), scopeHasData ? QList<qint64>{} : (QList<qint64>{3, 5}));
        QCOMPARE(await(f.service.hasSecretCode()), !scopeHasData);
        // The unscoped keys must go in both rows. If they stayed, the next user with an empty
        // scope would take over values that are not theirs.
        for (const char *legacy : {"hidden_conversation_ids", "hidden_chat_secret_code_hash", "hidden_chat_onboarded"})
            QVERIFY2(!f.prefs().contains(QLatin1String(legacy)), legacy);
    }

    void hidingIgnoresBadIdsAndDuplicates()
    {
        HiddenChatsFixture f;
        f.signInAs(42);
        QSignalSpy changed(&f.service, &HiddenChatService::changed);
        await(f.service.hideConversation(0));
        await(f.service.hideConversation(-3));
        // Ids of zero or below are ignored without a signal, and no key is created for them.
        QCOMPARE(changed.count(), 0);
        QVERIFY(!f.prefs().contains("hidden_conversation_ids://u42"));
        await(f.service.hideConversation(8));
        await(f.service.hideConversation(4));
        await(f.service.hideConversation(8));
        // Ids keep the order in which they were locked, and locking 8 again neither adds a second
        // entry nor moves it.
        QCOMPARE(await(f.service.hiddenConversationIds()), (QList<qint64>{8, 4}));
        QVERIFY(await(f.service.isHidden(4)));
        await(f.service.unhideConversation(8));
        QCOMPARE(await(f.service.hiddenConversationIds()), QList<qint64>{4});
        // Four signals for four calls with a valid id: lock 8, lock 4, lock 8 again, unlock 8. The
        // repeated lock signals too, although the list stays the same.
        QCOMPARE(changed.count(), 4);
    }

    void codesAreTrimmedAndNeedFourCharacters()
    {
        HiddenChatsFixture f;
        f.signInAs(42);
        // While no code is stored, nothing verifies, not even an empty entry.
        QVERIFY(!await(f.service.verifySecretCode(QString())));
        QVERIFY(!await(f.service.verifySecretCode("abcd")));
        try {
            // Length is counted after trimming: seven characters are passed in, but only three
            // remain. The exception thrown in the coroutine comes out of await, so an ordinary
            // catch works.
            await(f.service.setSecretCode("  abc  "));
            QFAIL("a three-character code was stored");
        } catch (const CorvessaException &e) {
            QCOMPARE(e.message(), QStringLiteral("Secret code must be at least 4 characters"));
        }
        QVERIFY(!await(f.service.hasSecretCode()));
        await(f.service.setSecretCode("abcd"));
        QVERIFY(await(f.service.hasSecretCode()));
        // The stored text starts with the name of its algorithm, which tells it apart from the
        // older form used further down.
        QVERIFY(f.storedHash().startsWith(QStringLiteral("$argon2id$")));
        QVERIFY(!f.storedHash().contains(QStringLiteral("abcd")));
        QVERIFY(await(f.service.verifySecretCode(" abcd ")));
        QVERIFY(!await(f.service.verifySecretCode("abce")));
        QVERIFY(!await(f.service.verifySecretCode("abc")));
    }

    void theSameCodeInTwoScopesStoresTwoValues()
    {
        HiddenChatsFixture f;
        f.signInAs(1);
        await(f.service.setSecretCode("2468"));
        const QString first = f.storedHash();
        f.signInAs(2);
        await(f.service.setSecretCode("2468"));
        // Stored values differ even for equal codes, so comparing them does not reveal that two
        // users chose the same one. A code can only be checked through the service.
        QVERIFY(f.storedHash() != first);
        QVERIFY(await(f.service.verifySecretCode("2468")));
    }

    // Values computed outside this program from the rule earlier versions used.
    void legacyHashKeepsItsOldForm_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("stored");
        QTest::newRow("top bit clear") << "1234" << "2026b8b9b49993c2";
        // A hash with its top bit set was written as a negative number, with a minus sign before
        // the hex digits. Printing it as unsigned would no longer match values already stored.
        QTest::newRow("top bit set") << "abcd" << "-7d10fa9c41b8eea4";
    }
    void legacyHashKeepsItsOldForm()
    {
        QFETCH(QString, code);
        QFETCH(QString, stored);
        QCOMPARE(SecretCodeHash::legacyFnv(code), stored);
    }

    void aLegacyValueIsAcceptedOnceThenRewritten()
    {
        HiddenChatsFixture f;
        f.signInAs(42);
        f.prefs().setString("hidden_chat_secret_code_hash://u42", "2026b8b9b49993c2"); // "1234" by the old rule
        QVERIFY(!await(f.service.verifySecretCode("1235")));
        // A wrong entry must leave the old value as it is. Only a correct one gives the service
        // the plain code it needs to compute the new form.
        QCOMPARE(f.storedHash(), QStringLiteral("2026b8b9b49993c2"));
        QVERIFY(await(f.service.verifySecretCode("1234")));
        QVERIFY(f.storedHash().startsWith(QStringLiteral("$argon2id$")));
        // Checking again now goes against the rewritten value, which shows that the same code was
        // stored in the new form.
        QVERIFY(await(f.service.verifySecretCode("1234")));
        QVERIFY(!await(f.service.verifySecretCode("1235")));
    }

    void theEventLoopRunsWhileACodeIsChecked()
    {
        HiddenChatsFixture f;
        f.signInAs(42);
        await(f.service.setSecretCode("2468"));
        int ticks = 0;
        QTimer ticker;
        // A timer with interval zero fires whenever the event loop gets a turn, so the count shows
        // whether the loop ran during the check.
        ticker.setInterval(0);
        QObject::connect(&ticker, &QTimer::timeout, &ticker, [&ticks] { ++ticks; });
        ticker.start();
        bool verified = false;
        // The pointers are passed as parameters and not captured. A coroutine keeps its parameters
        // in its own frame, while captures stay in the lambda object and would be lost with it.
        const auto check = [](HiddenChatService *service, bool *out) -> QCoro::Task<> { *out = co_await service->verifySecretCode(QStringLiteral("2468")); };
        auto pending = startPending(check(&f.service, &verified));
        // The coroutine has suspended and not finished. A check done in one go on this thread
        // would already be complete here.
        QVERIFY(!pending->done);
        QTRY_VERIFY(pending->done);
        QVERIFY2(ticks >= 2, qPrintable(QString::number(ticks)));
        QVERIFY(verified);
    }

    void removingAnAccountClearsOnlyItsScope()
    {
        HiddenChatsFixture f;
        f.signInAs(std::nullopt, 7);
        await(f.service.hideConversation(3));
        await(f.service.setSecretCode("2468"));
        f.signInAs(42);
        await(f.service.hideConversation(4));
        QSignalSpy changed(&f.service, &HiddenChatService::changed);
        // The scope to clear comes from the argument and not from the session: user 42 is signed
        // in while the data of account 7 goes. One signal covers the removal of its keys.
        f.service.clearScopedDataForAccount(7);
        QCOMPARE(changed.count(), 1);
        for (const char *key : {"hidden_conversation_ids://a7", "hidden_chat_secret_code_hash://a7", "hidden_chat_onboarded://a7"})
            QVERIFY2(!f.prefs().contains(QLatin1String(key)), key);
        QCOMPARE(await(f.service.hiddenConversationIds()), QList<qint64>{4});
    }

    void theIdsProviderReloadsAfterEachChange()
    {
        HiddenChatsFixture f;
        f.signInAs(42);
        ProviderContainer container;
        // The override must come before the first read, so that the provider is built on the
        // service the test changes.
        container.overrideWithValue(hiddenChatServiceProvider, f.service);
        auto &ids = container.read(hiddenConversationIdsProvider);
        QCOMPARE(await(ids.result()), QList<qint64>{});
        await(f.service.hideConversation(12));
        QCOMPARE(await(ids.result()), QList<qint64>{12});
    }

    void searchHitsOfHiddenChatsAreDropped()
    {
        const QList<qint64> hidden{15, 9};
        // With 15 and 9 hidden, the user 15 and the group 9 stay, since their numbers are not
        // conversation ids. Dropped are "conversation_15", the message whose conversation_id is
        // "9", and the conversation 15.0. The message in conversation 3 and the loose string stay,
        // which leaves four.
        const QJsonArray flat{hit("user", 15), hit("group", 9), hit("conversation", "conversation_15"), hit("message", 40, {{"conversation_id", "9"}}),
                              hit("message", 41, {{"conversation", QJsonObject{{"id", 3}}}}), hit("conversation", 15.0), QJsonValue("loose")};
        const QJsonObject filtered = HiddenChatService::filterHiddenFromSearchResults(QJsonObject{{"results", flat}, {"query", "x"}}, hidden);
        const QJsonArray kept = filtered.value("results").toArray();
        QCOMPARE(kept.size(), 4);
        QCOMPARE(kept.at(0), flat.at(0));
        QCOMPARE(kept.at(1), flat.at(1));
        QCOMPARE(kept.at(2), flat.at(4));
        QCOMPARE(filtered.value("query").toString(), QStringLiteral("x"));

        const QJsonObject grouped{{"conversations", QJsonArray{QJsonObject{{"id", 15}}, QJsonObject{{"id", 2}}}},
                                  {"messages", QJsonArray{QJsonObject{{"conversation_id", 9}}, QJsonObject{{"conversation_id", 2}}}},
                                  {"users", QJsonArray{QJsonObject{{"id", 15}}}}};
        const QJsonObject byKind = HiddenChatService::filterHiddenFromSearchResults(QJsonObject{{"results", grouped}}, hidden)
                                       .value("results").toObject();
        QCOMPARE(byKind.value("conversations").toArray().size(), 2); // a bare "id" names no conversation
        // Messages name their conversation, so the one in 9 goes and the one in 2 stays.
        QCOMPARE(byKind.value("messages").toArray().size(), 1);
        QCOMPARE(byKind.value("users").toArray().size(), 1);

        // With nothing hidden, the full list comes back.
        QCOMPARE(HiddenChatService::filterHiddenFromSearchResults(QJsonObject{{"results", flat}}, {}).value("results").toArray().size(), flat.size());
    }

    void conversationIdOfAHit_data()
    {
        QTest::addColumn<QJsonObject>("item");
        QTest::addColumn<std::optional<qint64>>("id");
        QTest::newRow("conversation_id text") << QJsonObject{{"conversation_id", "12"}} << std::optional<qint64>(12);
        // A fractional number is cut and not rounded, so 7.9 gives 7.
        QTest::newRow("conversation map") << QJsonObject{{"conversation", QJsonObject{{"id", 7.9}}}} << std::optional<qint64>(7);
        QTest::newRow("prefixed id") << QJsonObject{{"id", "conversation_15"}} << std::optional<qint64>(15);
        // A message without any conversation field falls back to its own id. Where a
        // conversation_id is present it comes first: in the filter test, message 40 is dropped
        // because of its "9".
        QTest::newRow("message id") << QJsonObject{{"type", "message"}, {"id", 40}} << std::optional<qint64>(40);
        QTest::newRow("user") << QJsonObject{{"type", "user"}, {"id", 40}} << std::optional<qint64>();
    }
    void conversationIdOfAHit()
    {
        QFETCH(QJsonObject, item);
        QFETCH(std::optional<qint64>, id);
        QCOMPARE(HiddenChatService::conversationIdFromSearchItem(item), id);
    }
};

CORVESSA_TEST(HiddenChatsTest)
#include "tst_hidden_chats.moc"

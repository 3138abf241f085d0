// Auto-reply rules: the strict record, the request bodies, and the repository against the
// stand-in's per-user store.
#include "core/async/exceptions.h"
#include "features/auto_reply/auto_reply_repository.h"
#include "stand_api_fixture.h"
#include "test_registry.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// Derived members are destroyed before the base, so the repository goes before the api it was
// built from.
struct AutoRepliesFixture : StandApiFixture {
    std::unique_ptr<AutoReplyRepository> repository;
    AutoRepliesFixture()
    {
        QVERIFY(start());
        repository = std::make_unique<AutoReplyRepository>(*api);
        // The saved token decides whose rules the repository sees: user 1 until a test saves
        // another one.
        await(api->saveToken(server.world().issueToken(1)));
    }
};

} // namespace

// The "changes" column and its QFETCH go through Qt's metatype system. The macro specializes a Qt
// template, so it stands outside the anonymous namespace.
Q_DECLARE_METATYPE(AutoReplyChanges)

class AutoRepliesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows marked unreadable still fill "delay" and "active", but the test returns before
    // comparing them, so those values carry no meaning.
    void recordIsReadStrictly_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<qint64>("delay"); // -1: none
        QTest::addColumn<bool>("active");
        // The text stops before the closing brace, so each rest must supply it: "}" alone gives a
        // valid object that has only id, keyword, reply_text and created_at.
        const auto rule = [](const char *rest) {
            return QStringLiteral(R"({"id":3,"keyword":"hello","reply_text":"Hi!","created_at":"2026-01-05T10:00:00Z")") + QString::fromLatin1(rest);
        };
        QTest::newRow("active null shows as active") << rule(R"(,"updated_at":"2026-01-05T10:00:00Z","is_active":null})") << true << -1LL << true;
        QTest::newRow("active missing") << rule(R"(,"updated_at":"2026-01-05T10:00:00Z"})") << true << -1LL << true;
        QTest::newRow("inactive with delay") << rule(R"(,"updated_at":"2026-01-05T10:00:00Z","is_active":false,"delay_seconds":30})") << true << 30LL
                                             << false;
        QTest::newRow("no updated_at") << rule("}") << false << -1LL << true;
        // An absent delay is fine, but one of the wrong type rejects the whole record; the text
        // "30" is not converted to 30.
        QTest::newRow("delay as text") << rule(R"(,"updated_at":"2026-01-05T10:00:00Z","delay_seconds":"30"})") << false << -1LL << true;
        // Written out in full, because the shared start already fixes a numeric id and a keyword.
        QTest::newRow("id as text") << R"({"id":"3","keyword":"a","reply_text":"b","created_at":"2026-01-05T10:00:00Z","updated_at":"2026-01-05T10:00:00Z"})"
                                    << false << -1LL << true;
        QTest::newRow("no keyword") << R"({"id":3,"reply_text":"b","created_at":"2026-01-05T10:00:00Z","updated_at":"2026-01-05T10:00:00Z"})" << false
                                    << -1LL << true;
    }
    void recordIsReadStrictly()
    {
        QFETCH(QString, json);
        QFETCH(bool, readable);
        QFETCH(qint64, delay);
        QFETCH(bool, active);
        // Malformed JSON gives an empty object here, which would also be refused. Rows meant to
        // fail must therefore stay well formed, or they pass without testing the field they name.
        const QJsonObject object = QJsonDocument::fromJson(json.toUtf8()).object();
        if (!readable) {
            QVERIFY_THROWS_EXCEPTION(CorvessaException, (void)AutoReplyRule::fromJson(object));
            return;
        }
        const AutoReplyRule rule = AutoReplyRule::fromJson(object);
        // The delay column cannot hold "none", so a negative value is turned into nullopt: -1
        // expects no delay, 30 expects an optional holding 30.
        QCOMPARE(rule.delaySeconds, delay < 0 ? std::nullopt : std::optional<qint64>(delay));
        QCOMPARE(rule.active, active);
    }

    // Each row pairs a set of changes with the complete PUT body expected for it, so a key sent
    // without being asked for fails the row just as a missing one does.
    void updateSendsOnlyWhatIsGiven_data()
    {
        QTest::addColumn<AutoReplyChanges>("changes");
        QTest::addColumn<QJsonObject>("body");
        QTest::newRow("toggle: the flag alone") << AutoReplyChanges{.active = false} << QJsonObject{{"is_active", false}};
        QTest::newRow("edit without delay keeps the stored one")
            << AutoReplyChanges{.active = true, .keyword = "hi", .replyText = "Hello"} << QJsonObject{{"is_active", true}, {"keyword", "hi"}, {"reply_text", "Hello"}};
        // Zero is a delay like any other: the optional is set, so the key is sent with 0 instead
        // of being left out.
        QTest::newRow("edit with delay 0") << AutoReplyChanges{.active = true, .keyword = "hi", .replyText = "Hello", .delaySeconds = 0}
                                           << QJsonObject{{"is_active", true}, {"keyword", "hi"}, {"reply_text", "Hello"}, {"delay_seconds", 0}};
        // An unset delaySeconds already means "leave the stored delay alone", so removing it takes
        // a flag of its own, sent as an explicit null.
        QTest::newRow("edit clearing the delay") << AutoReplyChanges{.active = true, .keyword = "hi", .replyText = "Hello", .clearDelay = true}
                                                 << QJsonObject{{"is_active", true}, {"keyword", "hi"}, {"reply_text", "Hello"}, {"delay_seconds", QJsonValue::Null}};
    }
    void updateSendsOnlyWhatIsGiven()
    {
        QFETCH(AutoReplyChanges, changes);
        QFETCH(QJsonObject, body);
        AutoRepliesFixture f;
        // The rule starts with a delay of 30, so that keeping, replacing and clearing it each give
        // a different result.
        const AutoReplyRule rule = await(f.repository->createAutoReplyRule(QStringLiteral("hello"), QStringLiteral("Hi!"), 30, true));
        const AutoReplyRule updated = await(f.repository->updateAutoReplyRule(rule.id, changes));
        const QList<StandRequest> puts = f.server.requestsTo("PUT", QStringLiteral("/api/v1/auto-replies/%1").arg(rule.id));
        QCOMPARE(puts.size(), 1);
        QCOMPARE(puts.first().json(), body);
        QCOMPARE(updated.active, changes.active);
        const std::optional<qint64> kept = changes.clearDelay ? std::nullopt : std::optional<qint64>(30);
        QCOMPARE(updated.delaySeconds, changes.delaySeconds ? changes.delaySeconds : kept);
    }

    // Follows one user's list from empty through two additions and a deletion, then changes user.
    // The steps build on each other, so their order matters.
    void repositoryKeepsTheUsersRules()
    {
        AutoRepliesFixture f;
        QVERIFY(await(f.repository->getAutoReplyRules()).isEmpty());
        const AutoReplyRule immediate = await(f.repository->createAutoReplyRule(QStringLiteral("price"), QStringLiteral("See the menu"), std::nullopt, false));
        // A rule without a delay leaves "delay_seconds" out of the body, while a false flag is
        // still sent.
        QCOMPARE(f.server.requestsTo("POST", "/api/v1/auto-replies").first().json(),
                 QJsonObject({{"keyword", "price"}, {"reply_text", "See the menu"}, {"is_active", false}}));
        QCOMPARE(immediate.delaySeconds, std::nullopt);
        QVERIFY(!immediate.active);
        const AutoReplyRule later = await(f.repository->createAutoReplyRule(QStringLiteral("hello"), QStringLiteral("Hi!"), 7, true));
        // Rules come back in the order they were created. The extra parentheses keep the comma
        // inside the braces from splitting the macro's arguments.
        QCOMPARE(await(f.repository->getAutoReplyRules()), (QList<AutoReplyRule>{immediate, later}));
        await(f.repository->deleteAutoReplyRule(immediate.id));
        QCOMPARE(await(f.repository->getAutoReplyRules()), QList<AutoReplyRule>{later});
        // The same repository now acts for user 2. User 1 still has the later rule, so an empty
        // list shows the separation and not an empty store.
        await(f.api->saveToken(f.server.world().issueToken(2)));
        QVERIFY(await(f.repository->getAutoReplyRules()).isEmpty()); // another user's rules are their own
    }

    void failuresCarryTheirPrefix()
    {
        AutoRepliesFixture f;
        // Gives the description of whatever was thrown, or an empty string when the call
        // completes, so isEmpty() means success and startsWith() checks a failure.
        const auto failureOf = [](const std::function<void()> &run) {
            try {
                run();
            } catch (...) {
                return describeException(std::current_exception());
            }
            return QString();
        };
        // The answer itself succeeds; only the record inside it is incomplete.
        f.server.overrideRoute("GET", "/api/v1/auto-replies", [](const StandRequest &) {
            return StandResponse::json(QJsonObject{{"data", QJsonArray{QJsonObject{{"id", 1}, {"keyword", "a"}, {"reply_text", "b"},
                                                                                    {"created_at", "2026-01-05T10:00:00Z"}}}}});
        });
        // A rule that cannot be read (no "updated_at") is left out of the list, not the list's failure.
        QVERIFY(failureOf([&] { QVERIFY(await(f.repository->getAutoReplyRules()).isEmpty()); }).isEmpty());
        // Takes over from the route answer set above: now the request as a whole fails, and that
        // does reach the caller.
        f.server.failWith("GET", "/api/v1/auto-replies", 500, QJsonObject{{"message", "Server Error"}});
        QVERIFY(failureOf([&] { (void)await(f.repository->getAutoReplyRules()); }).startsWith(QStringLiteral("Failed to load auto-reply rules: ")));
        // A successful status is not enough for a create: the answer must carry the new rule, and
        // this one has none.
        f.server.overrideRoute("POST", "/api/v1/auto-replies", [](const StandRequest &) { return StandResponse::json(QJsonObject{{"success", true}}); });
        QVERIFY(failureOf([&] { (void)await(f.repository->createAutoReplyRule("a", "b", std::nullopt, true)); })
                    .startsWith(QStringLiteral("Failed to create auto-reply rule: ")));
        QVERIFY(failureOf([&] { (void)await(f.repository->updateAutoReplyRule(404, {})); }).startsWith(QStringLiteral("Failed to update auto-reply rule: ")));
        QVERIFY(failureOf([&] { await(f.repository->deleteAutoReplyRule(404)); }).startsWith(QStringLiteral("Failed to delete auto-reply rule: ")));
    }
};

// The class with Q_OBJECT is defined in a .cpp, so moc's output has to be included after it.
CORVESSA_TEST(AutoRepliesTest)
#include "tst_auto_replies.moc"

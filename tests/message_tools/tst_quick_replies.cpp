// Quick replies: the strict record, and the repository against the stand-in's per-user store.
#include "core/async/exceptions.h"
#include "features/quick_replies/quick_replies_repository.h"
#include "stand_api_fixture.h"
#include "test_registry.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// Each test that needs the server makes its own, so replies, route overrides and recorded requests
// do not carry over between tests.
struct Fixture : StandApiFixture {
    std::unique_ptr<QuickRepliesRepository> repository;
    Fixture()
    {
        // The server has to be up before the repository is built on the api and a token is issued
        // for user 1.
        QVERIFY(start());
        repository = std::make_unique<QuickRepliesRepository>(*api);
        await(api->saveToken(server.world().issueToken(1)));
    }
};

// An empty result means that run returned normally. The catch takes any exception type, and the
// description is made inside the handler, where current_exception() still refers to it.
QString failureOf(const std::function<void()> &run)
{
    try {
        run();
    } catch (...) {
        return describeException(std::current_exception());
    }
    return {};
}

// Text that is not valid JSON becomes an empty object, which failuresCarryTheirPrefix takes as
// "answer with 500", so a typo in a row would change the case it tests.
QJsonObject parse(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

class QuickRepliesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recordIsReadStrictly_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<qint64>("useCount"); // -1: the read fails
        // Left without its closing brace so that with() can append optional fields; every rest
        // must end in "}".
        const char *base = R"({"id":4,"title":"Hi","message":"Hello there","created_at":"2026-01-05T10:00:00.000000Z")";
        const auto with = [base](const char *rest) { return QString::fromLatin1(base) + QString::fromLatin1(rest); };
        QTest::newRow("minimal") << with("}") << 0LL;
        QTest::newRow("count 12, order, last use") << with(R"(,"usage_count":12,"order":1,"last_used_at":"2026-01-06T09:00:00Z"})") << 12LL;
        // Null counts as absent for the optional fields, so the use count falls back to 0, as in
        // the minimal row.
        QTest::newRow("count null") << with(R"(,"usage_count":null,"order":null,"last_used_at":null})") << 0LL;
        // Being optional does not excuse a wrong type: the text "3" fails the read instead of
        // becoming 3 or 0.
        QTest::newRow("count as text") << with(R"(,"usage_count":"3"})") << -1LL;
        QTest::newRow("last use not a date") << with(R"(,"last_used_at":"soon"})") << -1LL;
        // From here on the rows are written in full, since they break or drop a field that the
        // shared start supplies correctly.
        QTest::newRow("id as text") << R"({"id":"4","title":"Hi","message":"x","created_at":"2026-01-05T10:00:00Z"})" << -1LL;
        QTest::newRow("no message") << R"({"id":4,"title":"Hi","created_at":"2026-01-05T10:00:00Z"})" << -1LL;
        QTest::newRow("no created_at") << R"({"id":4,"title":"Hi","message":"x"})" << -1LL;
        QTest::newRow("created_at a number") << R"({"id":4,"title":"Hi","message":"x","created_at":1767607200})" << -1LL;
    }
    void recordIsReadStrictly()
    {
        QFETCH(QString, json);
        QFETCH(qint64, useCount);
        const QJsonObject object = QJsonDocument::fromJson(json.toUtf8()).object();
        // One column serves as both expectation and marker: 0 is a real count, and only a negative
        // value asks for the exception.
        if (useCount < 0) {
            QVERIFY_THROWS_EXCEPTION(CorvessaException, (void)QuickReply::fromJson(object));
            return;
        }
        const QuickReply reply = QuickReply::fromJson(object);
        // The readable rows all extend the same start, so id 4 and title "Hi" hold for each of
        // them.
        QCOMPARE(reply.id, 4);
        QCOMPARE(reply.title, QStringLiteral("Hi"));
        QCOMPARE(reply.useCount, useCount);
    }

    // Add, edit, use and delete, each kept for the user on the stand-in.
    void repositoryKeepsTheUsersReplies()
    {
        Fixture f;
        const QList<QuickReply> seeded = await(f.repository->getQuickReplies());
        QCOMPARE(seeded.size(), 1);
        const QuickReply added = await(f.repository->createQuickReply(QStringLiteral("On my way"), QStringLiteral("Be there in 5")));
        QCOMPARE(added.title, QStringLiteral("On my way"));
        QCOMPARE(added.useCount, 0);
        const QuickReply edited = await(f.repository->updateQuickReply(added.id, QStringLiteral("On my way"), QStringLiteral("Be there in 10")));
        QCOMPARE(edited.message, QStringLiteral("Be there in 10"));
        // An edit sends the whole pair.
        QCOMPARE(f.server.requestsTo("PUT", QStringLiteral("/api/v1/quick-replies/%1").arg(added.id)).first().json(),
                 QJsonObject({{"title", "On my way"}, {"message", "Be there in 10"}}));
        // The call hands back no reply, so its effect is checked by loading the list again: the
        // count goes from 0 to 1.
        await(f.repository->recordUsage(added.id));
        QList<QuickReply> now = await(f.repository->getQuickReplies());
        QCOMPARE(now.size(), 2);
        // Comparing the whole record shows that the edit and the use were both stored, and that
        // recording the use did not undo the new message.
        QCOMPARE(now.last(), (QuickReply{added.id, "On my way", "Be there in 10", 1}));
        await(f.repository->deleteQuickReply(seeded.first().id));
        now = await(f.repository->getQuickReplies());
        QCOMPARE(now.size(), 1);
        QCOMPARE(now.first().id, added.id);
        // Another user sees only their own.
        await(f.api->saveToken(f.server.world().issueToken(2)));
        // User 2 may have a seeded reply too, as user 1 did, so the check is that user 1's reply
        // is absent, not that the list is empty.
        QVERIFY(!await(f.repository->getQuickReplies()).contains(now.first()));
    }

    // The rows cover two ways to fail: an error status, and a successful answer that lacks the
    // expected key. Both must end in the same prefix for the same operation.
    void failuresCarryTheirPrefix_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("answer"); // empty: the route fails with 500
        QTest::addColumn<QString>("prefix");
        // A missing "quick_replies" key is a failure, not an empty list.
        QTest::newRow("load: no quick_replies") << "GET" << "/api/v1/quick-replies" << parse(R"({"data":[]})") << "Failed to load quick replies: ";
        QTest::newRow("load: server error") << "GET" << "/api/v1/quick-replies" << QJsonObject() << "Failed to load quick replies: ";
        QTest::newRow("create: answer without quick_reply") << "POST" << "/api/v1/quick-replies" << parse(R"({"data":{"id":3}})")
                                                            << "Failed to create quick reply: ";
        // The path names the route with its {id} placeholder, so it covers the call made with id
        // 1.
        QTest::newRow("update: server error") << "PUT" << "/api/v1/quick-replies/{id}" << QJsonObject() << "Failed to update quick reply: ";
        QTest::newRow("delete: server error") << "DELETE" << "/api/v1/quick-replies/{id}" << QJsonObject() << "Failed to delete quick reply: ";
    }
    void failuresCarryTheirPrefix()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QJsonObject, answer);
        QFETCH(QString, prefix);
        Fixture f;
        // parse() never gives an empty object for the rows above, so emptiness can stand for the
        // server error.
        if (answer.isEmpty())
            f.server.failWith(method, path, 500, QJsonObject{{"message", "Server Error"}});
        else
            f.server.overrideRoute(method, path, [answer](const StandRequest &) { return StandResponse::json(answer); });
        QuickRepliesRepository &r = *f.repository;
        // The method alone picks the repository call; DELETE falls to the last branch, so a row
        // with a new method needs a branch of its own.
        const QString failure = failureOf([&] {
            if (method == u"GET")
                (void)await(r.getQuickReplies());
            else if (method == u"POST")
                (void)await(r.createQuickReply(QStringLiteral("a"), QStringLiteral("b")));
            else if (method == u"PUT")
                (void)await(r.updateQuickReply(1, QStringLiteral("a"), QStringLiteral("b")));
            else
                await(r.deleteQuickReply(1));
        });
        // The text must go on after the prefix, so a failure that names the operation but gives no
        // reason does not pass. On failure the actual text is printed.
        QVERIFY2(failure.startsWith(prefix) && failure.size() > prefix.size(), qPrintable(failure));
    }

    // Recording a use is allowed to fail quietly: neither an error status nor a lost connection
    // may reach the caller, and an exception from either await would fail the test.
    void usageOfAnUnknownReplyCompletes()
    {
        Fixture f;
        await(f.repository->recordUsage(999)); // 404 on the stand-in
        // Shows that the request really went out, so completing is not just the result of skipping
        // the call.
        QCOMPARE(f.server.requestsTo("POST", QStringLiteral("/api/v1/quick-replies/999/usage")).size(), 1);
        // The second case gets no answer at all, unlike the 404 above.
        f.server.dropConnection("POST", QStringLiteral("/api/v1/quick-replies/{id}/usage"));
        await(f.repository->recordUsage(1));
    }
};

CORVESSA_TEST(QuickRepliesTest)
#include "tst_quick_replies.moc"

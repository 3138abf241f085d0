// The live broadcast client against the stand-in: how each answer shape unwraps, which join
// failures read how to the user, and the stand's live world (hosts, viewers, ends) as clients meet it.
#include "core/api/api_exception.h"
#include "features/live/live_broadcast_repository.h"
#include "stand_api_fixture.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QTest>

namespace {

// Takes the body as raw bytes, so a test can send what a JSON helper could not: an empty body,
// HTML or a bare string.
StandResponse liveRawAnswer(const QByteArray &body, int status = 200, const QByteArray &type = "application/json")
{
    StandResponse response;
    response.status = status;
    response.body = body;
    response.contentType = type;
    return response;
}

// A signed-in repository over the stand, with helpers that turn results and exceptions into values
// a table row can be compared with.
struct LiveApiFixture : StandApiFixture {
    LiveApiFixture()
    {
        if (start())
            signIn(1);
        repository = std::make_unique<LiveBroadcastRepository>(*api);
    }
    // Switches the client to another user. The repository stays the same and uses the newly saved
    // token for its next requests, so one test can play host and viewer in turn.
    void signIn(qint64 userId) { await(api->saveToken(server.world().issueToken(userId))); }
    // Takes the path without the /api/v1 prefix. The response is captured by value, so it outlives
    // the caller's temporary and answers every request to that route.
    void answer(const QString &method, const QString &path, const StandResponse &response)
    {
        server.overrideRoute(method, QStringLiteral("/api/v1") + path, [response](const StandRequest &) { return response; });
    }
    // The result of `task` as JSON text, or "fails: <text>" when it failed.
    template <typename T>
    QString outcomeOf(QCoro::Task<T> task)
    {
        // Exceptions thrown by the task come out of await(), so the wait has to be inside the try.
        try {
            const T result = await(std::move(task));
            // The repository's calls give either an object or a list of objects, and the branch is
            // chosen at compile time. QJsonObject keeps its keys sorted, so the expected texts in
            // the tables must list theirs in alphabetical order.
            if constexpr (std::is_same_v<T, QJsonObject>) {
                return QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact));
            } else {
                QJsonArray items;
                for (const QJsonObject &item : result)
                    items.append(item);
                return QString::fromUtf8(QJsonDocument(items).toJson(QJsonDocument::Compact));
            }
        } catch (...) {
            // Catches everything, because a failed unwrap need not throw the same type as a failed
            // request. The prefix keeps a failure from being mistaken for a JSON result.
            return QStringLiteral("fails: ") + describeException(std::current_exception());
        }
    }
    // The join's failure (message, code or "-"), or "joined" when it succeeded.
    QPair<QString, QString> joinFailureOf(qint64 broadcastId)
    {
        // Catches only LiveBroadcastJoinException. A join that failed with any other type would
        // escape and fail the test, which holds the repository to reporting join failures in that
        // one form.
        try {
            (void)await(repository->joinBroadcast(broadcastId));
        } catch (const LiveBroadcastJoinException &e) {
            // "-" stands for no code, so that a missing code can be written in a table and is not
            // confused with an empty one.
            return {e.message(), e.errorCode().value_or(QStringLiteral("-"))};
        }
        return {QStringLiteral("joined"), QStringLiteral("-")};
    }
    // Whether ending the live succeeded.
    bool ends(qint64 broadcastId)
    {
        // Only an ApiException, a failure the API reported, counts as "did not end"; other
        // exceptions pass through.
        try {
            await(repository->endBroadcast(broadcastId));
        } catch (const ApiException &) {
            return false;
        }
        return true;
    }
    std::unique_ptr<LiveBroadcastRepository> repository;
};

} // namespace

class LiveRepositoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each operation has its own tolerance. The active list reads missing or null data as empty
    // but fails on data of the wrong type, or on one item that is not an object. Stats use `data`
    // only if it is an object and otherwise the whole body. Analytics never fall back to the body.
    // Start and ingress return the body itself and fail unless it is an object.
    void answersUnwrapByTheirShape_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("outcome"); // JSON text, or a prefix of the failure after "fails"
        QTest::newRow("active: two in data") << "active" << QByteArray(R"({"data":[{"id":1},{"id":2}]})") << R"([{"id":1},{"id":2}])";
        QTest::newRow("active: empty data") << "active" << QByteArray(R"({"data":[]})") << "[]";
        QTest::newRow("active: null data") << "active" << QByteArray(R"({"data":null})") << "[]";
        QTest::newRow("active: no data") << "active" << QByteArray(R"({"items":[{"id":1}]})") << "[]";
        // A list at the top level is read as having no data, so its item is dropped without a
        // failure.
        QTest::newRow("active: bare list") << "active" << QByteArray(R"([{"id":1}])") << "[]";
        QTest::newRow("active: data object") << "active" << QByteArray(R"({"data":{"id":1}})") << "fails";
        QTest::newRow("active: a number in data") << "active" << QByteArray(R"({"data":[{"id":1},3]})") << "fails";
        QTest::newRow("stats: data object") << "stats" << QByteArray(R"({"data":{"likes_count":4},"x":1})") << R"({"likes_count":4})";
        // 5 is not an object, so nothing is unwrapped and the body comes back with its `data`
        // still in it. In the row above, `data` is an object and the key beside it is lost.
        QTest::newRow("stats: data number") << "stats" << QByteArray(R"({"data":5,"status":"live"})") << R"({"data":5,"status":"live"})";
        QTest::newRow("stats: no data") << "stats" << QByteArray(R"({"status":"ended"})") << R"({"status":"ended"})";
        QTest::newRow("stats: list") << "stats" << QByteArray(R"([{"status":"live"}])") << "{}";
        QTest::newRow("stats: text") << "stats" << QByteArray("\"live\"") << "{}";
        QTest::newRow("analytics: no data") << "analytics" << QByteArray(R"({"total_views":3})") << "{}";
        QTest::newRow("analytics: null data") << "analytics" << QByteArray(R"({"data":null})") << "{}";
        QTest::newRow("analytics: data object") << "analytics" << QByteArray(R"({"data":{"total_views":3}})") << R"({"total_views":3})";
        // Null data gives an empty object, but data of another type is an error.
        QTest::newRow("analytics: data list") << "analytics" << QByteArray(R"({"data":[]})") << "fails";
        QTest::newRow("start: object") << "start" << QByteArray(R"({"broadcast_id":9,"token":"t"})") << R"({"broadcast_id":9,"token":"t"})";
        QTest::newRow("start: list") << "start" << QByteArray(R"([{"broadcast_id":9}])") << "fails";
        QTest::newRow("start: empty body") << "start" << QByteArray() << "fails";
        // Written without raw strings: moc reads "//" inside one as a comment.
        QTest::newRow("ingress: object") << "ingress" << QByteArray("{\"rtmp_url\":\"rtmp://a\"}") << "{\"rtmp_url\":\"rtmp://a\"}";
        QTest::newRow("ingress: text") << "ingress" << QByteArray("\"rtmp://a\"") << "fails";
    }
    // Overrides the route of the chosen operation with the row's raw body, calls the matching
    // repository method and compares the outcome. The last branch takes every name not listed
    // before it, so a new operation needs a branch of its own.
    void answersUnwrapByTheirShape()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, body);
        QFETCH(QString, outcome);
        LiveApiFixture f;
        QString read;
        if (operation == u"active") {
            f.answer("GET", "/live/active", liveRawAnswer(body));
            read = f.outcomeOf(f.repository->getActiveBroadcasts());
        } else if (operation == u"stats") {
            f.answer("GET", "/live/{id}/stats", liveRawAnswer(body));
            read = f.outcomeOf(f.repository->getBroadcastStats(4));
        } else if (operation == u"analytics") {
            f.answer("GET", "/live/creator/analytics", liveRawAnswer(body));
            read = f.outcomeOf(f.repository->getCreatorAnalytics());
        } else if (operation == u"start") {
            f.answer("POST", "/live/start", liveRawAnswer(body));
            read = f.outcomeOf(f.repository->startBroadcast(QStringLiteral("ada is live")));
        } else {
            f.answer("POST", "/live/{id}/ingress", liveRawAnswer(body));
            read = f.outcomeOf(f.repository->createIngress(4));
        }
        // "fails" alone accepts any failure text, so the rows don't depend on the wording of parse
        // errors. The text that was read is printed if the check fails.
        if (outcome == u"fails")
            QVERIFY2(read.startsWith(QLatin1String("fails: ")), qPrintable(read));
        else
            QCOMPARE(read, outcome);
    }

    // The service's own message wins when it has one; otherwise the status chooses the text. Codes
    // are filled in only along with that text: a 410 with an empty message becomes
    // BROADCAST_ENDED, while a 410 saying "Over" without a code stays without one.
    void joinFailuresReadAsTheUserShouldSeeThem_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("code");
        const QByteArray json = "application/json";
        QTest::newRow("410 with message and code") << 410 << QByteArray(R"({"message":"Gone for good","error_code":"BROADCAST_ENDED"})") << json
                                                   << "Gone for good" << "BROADCAST_ENDED";
        QTest::newRow("410 with empty message") << 410 << QByteArray(R"({"message":""})") << json << "This live has ended." << "BROADCAST_ENDED";
        QTest::newRow("410 message without code") << 410 << QByteArray(R"({"message":"Over"})") << json << "Over" << "-";
        QTest::newRow("403 message wins") << 403 << QByteArray(R"({"message":"Private live","error_code":"PRIVATE"})") << json << "Private live"
                                          << "PRIVATE";
        // A code sent as a number is kept as its text, 42 as "42", while null counts as no code.
        QTest::newRow("numeric code") << 422 << QByteArray(R"({"message":"No","error_code":42})") << json << "No" << "42";
        QTest::newRow("null code") << 422 << QByteArray(R"({"message":"No","error_code":null})") << json << "No" << "-";
        // The body is not JSON, so both message and code come from the status alone. The same
        // holds for the HTML page in the next row.
        QTest::newRow("404 text body") << 404 << QByteArray("Not Found") << QByteArray("text/plain") << "This broadcast is no longer available."
                                       << "BROADCAST_NOT_FOUND";
        QTest::newRow("404 html body") << 404 << QByteArray("<html><body><h1>404</h1></body></html>") << QByteArray("text/html")
                                       << "This broadcast is no longer available." << "BROADCAST_NOT_FOUND";
        // Only `message` is shown to the user; the text under `error` is not.
        QTest::newRow("500 without message") << 500 << QByteArray(R"({"error":"boom"})") << json << "Could not join the live. Please try again." << "-";
        // A successful status is not enough: a join answer that is not a JSON object is reported
        // as a failed join.
        QTest::newRow("200 list") << 200 << QByteArray(R"([{"is_broadcaster":true}])") << json << "Invalid join response." << "-";
        QTest::newRow("200 html") << 200 << QByteArray("<html></html>") << QByteArray("text/html") << "Invalid join response." << "-";
    }
    void joinFailuresReadAsTheUserShouldSeeThem()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, type);
        QFETCH(QString, message);
        QFETCH(QString, code);
        LiveApiFixture f;
        f.answer("POST", "/live/{id}/join", liveRawAnswer(body, status, type));
        // The id is arbitrary, because the override answers for any id in the path.
        const auto failure = f.joinFailureOf(12);
        QCOMPARE(failure.first, message);
        QCOMPARE(failure.second, code);
    }

    // The connection is cut without a response, so there is no status or body to read and the text
    // has to point at the network.
    void joinWithoutAnAnswerAsksToCheckTheConnection()
    {
        LiveApiFixture f;
        f.server.dropConnection("POST", "/api/v1/live/{id}/join");
        QCOMPARE(f.joinFailureOf(12).first, QStringLiteral("Could not join the live. Check your connection and try again."));
    }

    // The stand never answers, so the join ends only when its timeout runs out on the sandbox
    // clock. Waiting for it with await() would block the very code that has to advance that clock,
    // so the join runs in a coroutine beside the test and leaves its result in `outcome`.
    void joinThatTimesOutAsksToCheckTheConnection()
    {
        LiveApiFixture f;
        f.answer("POST", "/live/{id}/join", StandResponse::hang());
        auto outcome = std::make_shared<std::optional<QString>>();
        // Everything is passed as parameters, which are kept in the coroutine's frame. Captures
        // would belong to the temporary lambda, which is gone once this statement ends. The shared
        // pointer keeps the result's place alive for whichever side finishes last.
        [](QCoro::Task<QJsonObject> join, std::shared_ptr<std::optional<QString>> into) -> QCoro::Task<> {
            try {
                (void)co_await std::move(join);
                *into = QStringLiteral("joined");
            } catch (const LiveBroadcastJoinException &e) {
                *into = e.message() + (e.errorCode() ? QStringLiteral(" ") + *e.errorCode() : QString());
            }
        }(f.repository->joinBroadcast(12), outcome);
        // The request must have reached the stand before the clock moves, or the time would pass
        // before the join is waiting for its answer.
        QTRY_COMPARE(f.server.requestsTo("POST", "/api/v1/live/12/join").size(), 1);
        // Two minutes in one step, enough to pass the join's timeout without any real waiting.
        f.sandbox.clock().advance(120000);
        QTRY_VERIFY(outcome->has_value());
        // A code would have been appended to the text, so this comparison also shows that a
        // timeout carries none.
        QCOMPARE(**outcome, QStringLiteral("Could not join the live. Check your connection and try again."));
    }

    void requestsCarryTheirTextsUnchanged()
    {
        LiveApiFixture f;
        (void)await(f.repository->startBroadcast(QString()));
        // A null title is left out of the request: the body is an empty object, not one with an
        // empty title.
        QCOMPARE(f.server.requestsTo("POST", "/api/v1/live/start").last().json(), QJsonObject());
        (void)await(f.repository->startBroadcast(QStringLiteral("  ada is live ")));
        const QJsonObject started = f.server.requestsTo("POST", "/api/v1/live/start").last().json();
        // The spaces at both ends are sent as given; the client does not trim.
        QCOMPARE(started.value("title").toString(), QStringLiteral("  ada is live "));
        // Two lives have been started by now, and the last key is the one with the title.
        const qint64 id = f.server.world().live.broadcasts.lastKey();
        await(f.repository->sendChatMessage(id, QStringLiteral(" Hi Ann! 👋 ")));
        QCOMPARE(f.server.requestsTo("POST", QStringLiteral("/api/v1/live/%1/chat").arg(id)).last().json().value("message").toString(),
                 QStringLiteral(" Hi Ann! 👋 "));
        await(f.repository->startRtmpOut(id, QStringLiteral("rtmp://relay.example/app")));
        // Compares the whole body, so any extra key beside the address would fail too.
        QCOMPARE(f.server.requestsTo("POST", QStringLiteral("/api/v1/live/%1/egress/rtmp").arg(id)).last().json(),
                 QJsonObject({{"rtmp_url", "rtmp://relay.example/app"}}));
    }
};

// The stand's live world as two signed-in users meet it through the client.
class LiveStandWorldTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Takes one live from start to end with two users, switching the token between them. The steps
    // build on each other: the viewer's join gives the counts checked later, and the analytics at
    // the end cover the same live.
    void hostStartsViewerJoinsAndTheEndIsFinal()
    {
        LiveApiFixture f;
        const QJsonObject started = await(f.repository->startBroadcast(QStringLiteral("ada is live")));
        const qint64 id = started.value("broadcast_id").toInteger();
        QVERIFY(id > 0);
        // The stand's room address has a scheme of its own, so no real media server is contacted.
        QVERIFY(started.value("websocket_url").toString().startsWith(QLatin1String("fake://")));
        QVERIFY(!started.value("token").toString().isEmpty());
        QCOMPARE(started.value("room_name").toString(), QStringLiteral("live-%1").arg(id));

        // The host joining again is the broadcaster; it does not count as a viewer.
        QCOMPARE(await(f.repository->joinBroadcast(id)).value("is_broadcaster").toBool(), true);

        // From here on requests come from user 2, who sees the live in the list and joins it as a
        // viewer.
        f.signIn(2);
        const QList<QJsonObject> listed = await(f.repository->getActiveBroadcasts());
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.first().value("id").toInteger(), id);
        QCOMPARE(listed.first().value("title").toString(), QStringLiteral("ada is live"));
        QCOMPARE(listed.first().value("broadcaster").toObject().value("name").toString(), QStringLiteral("Ada Demo"));
        const QJsonObject joined = await(f.repository->joinBroadcast(id));
        QCOMPARE(joined.value("is_broadcaster").toBool(), false);
        QCOMPARE(joined.value("room_name").toString(), QStringLiteral("live-%1").arg(id));
        // Two joins have happened, the host's and this viewer's, and only the viewer's is counted.
        QCOMPARE(await(f.repository->getBroadcastStats(id)).value("viewers_count").toInteger(), 1);
        // Only the host ends a live.
        QVERIFY(!f.ends(id));

        f.signIn(1);
        QVERIFY(f.ends(id));
        QCOMPARE(await(f.repository->getBroadcastStats(id)).value("status").toString(), QStringLiteral("ended"));
        QVERIFY(await(f.repository->getActiveBroadcasts()).isEmpty());
        f.signIn(2);
        // The live still exists on the stand after its end, so the join is told that it has ended.
        // The id 1000 higher was never started and gets the other code.
        const auto ended = f.joinFailureOf(id);
        QCOMPARE(ended.second, QStringLiteral("BROADCAST_ENDED"));
        QCOMPARE(f.joinFailureOf(id + 1000).second, QStringLiteral("BROADCAST_NOT_FOUND"));

        f.signIn(1);
        const QJsonObject analytics = await(f.repository->getCreatorAnalytics());
        QCOMPARE(analytics.value("total_broadcasts").toInteger(), 1);
        // One view for the whole live: neither the host's join nor the viewer's refused one after
        // the end has added to it.
        QCOMPARE(analytics.value("total_views").toInteger(), 1);
        QCOMPARE(analytics.value("recent_broadcasts").toArray().first().toObject().value("status").toString(), QStringLiteral("ended"));
    }

    // The host sets up ingress and recording and reads the state back. Another user must be
    // refused on the same live.
    void streamToolsKeepTheirStateForTheHostAlone()
    {
        LiveApiFixture f;
        const qint64 id = await(f.repository->startBroadcast(QStringLiteral("tools"))).value("broadcast_id").toInteger();
        const QJsonObject ingress = await(f.repository->createIngress(id));
        QVERIFY(ingress.value("rtmp_url").toString().startsWith(QLatin1String("rtmp://")));
        QVERIFY(ingress.value("stream_key").toString().size() > 9);
        // Asking again gives the same key, so streaming software already set up with it keeps
        // working.
        QCOMPARE(await(f.repository->createIngress(id)).value("stream_key"), ingress.value("stream_key"));
        await(f.repository->startRecording(id));
        // The recording state is read from the answer to a new join by the host, which therefore
        // has to be repeated after each change.
        QCOMPARE(await(f.repository->joinBroadcast(id)).value("recording").toBool(), true);
        await(f.repository->stopEgress(id));
        QCOMPARE(await(f.repository->joinBroadcast(id)).value("recording").toBool(), false);

        f.signIn(2);
        // User 2 is signed in properly and the live is still running, so the refusal can only come
        // from not being its host.
        QVERIFY(f.outcomeOf(f.repository->createIngress(id)).startsWith(QLatin1String("fails: ")));
    }
};

CORVESSA_TEST(LiveRepositoryTest)
CORVESSA_TEST(LiveStandWorldTest)
#include "tst_live_repository.moc"

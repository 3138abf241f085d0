// The stand-in takes message posts as the service does: a repeated client uuid gets the first
// copy back, and a test can switch that off, make the next posts of one chat fail, hang or lose
// their connection, and read back every post with what it was answered.
#include "core/api/api_exception.h"
#include "stand_api_fixture.h"
#include "stand_control.h"
#include "test_registry.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

namespace {

using Kind = StandChatWorld::Kind;

// The end of a post started without waiting for it, so a test can move virtual time.
struct PendingPost {
    // Set last, once response or error is filled in, so a test that sees it true can read the
    // other two: response after an answer, error after an ApiException.
    bool done = false;
    std::optional<ApiResponse> response;
    std::optional<ApiException> error;
};

// Returns while the post is still under way. The caller and the coroutine share the PendingPost,
// so it stays valid whichever of them lets go first; `api` is held by reference and must outlive
// the post.
std::shared_ptr<PendingPost> startPost(ApiService &api, QString path, QJsonObject body, ApiRequestOptions options = {})
{
    auto pending = std::make_shared<PendingPost>();
    // The lambda captures nothing on purpose: it is a temporary that is gone after this statement,
    // while parameters are kept in the coroutine's own frame until it ends. The returned Task is
    // dropped, so the PendingPost is the one way to learn how the post ended.
    [](ApiService &client, QString to, QJsonObject json, ApiRequestOptions o, std::shared_ptr<PendingPost> p) -> QCoro::Task<> {
        try {
            p->response = co_await client.post(std::move(to), std::move(json), std::move(o));
        } catch (const ApiException &e) {
            // A refused, dropped or timed-out post is a result here, kept for the test to look at.
            // Another kind of exception would leave done false.
            p->error = e;
        }
        p->done = true;
    }(api, std::move(path), std::move(body), std::move(options), pending);
    return pending;
}

// Ada signed in, posting to her conversation with Ben (11) and the first group (31).
struct PostingFixture : StandApiFixture {
    // A failed start ends the process, because a QVERIFY in a constructor would only return from
    // it and let the test go on without a server.
    PostingFixture()
    {
        if (!start())
            qFatal("the stand-in cannot listen");
        // The token comes straight from the world, for its first user, and is handed to the
        // client, so no sign-in request is needed before the first post.
        await(api->saveToken(server.world().issueToken(server.world().users().at(0).id)));
    }

    // The words arrive already split, so a text with spaces, such as "The body is too long.",
    // counts as one word.
    StandControlAnswer control(const QStringList &words) { return StandControlCommand::runWords(server, words); }

    // Returns once the post has ended, well or badly; the caller checks response or error. It runs
    // the event loop but does not move virtual time, so a post that is meant to hang goes through
    // startPost and a clock advance instead.
    std::shared_ptr<PendingPost> post(const QString &path, const QJsonObject &body, ApiRequestOptions options = {})
    {
        auto pending = startPost(*api, path, body, std::move(options));
        if (!QTest::qWaitFor([&] { return pending->done; }, 10'000))
            qFatal("the post did not end");
        return pending;
    }

    QList<StandMessagePosts::Post> posts(Kind kind, qint64 chatId) { return server.world().messagePosts.posts(qMakePair(kind, chatId)); }

    // The messages of the chat that carry `uuid`.
    qsizetype storedWith(Kind kind, qint64 chatId, const QString &uuid)
    {
        // The chat must exist in the world, as the pointer is used directly. Counting, rather than
        // looking for one match, lets a test tell a message kept once from one kept twice.
        const StandChatWorld::Chat *chat = server.world().chats().chat(kind, chatId);
        return std::count_if(chat->messages.cbegin(), chat->messages.cend(), [&](const StandChatWorld::Message &m) { return m.clientUuid == uuid; });
    }
};

// The uuid is what marks a repeat, not the text: two posts with different bodies and the same uuid
// count as one message while deduplication is on.
QJsonObject textPost(const QString &text, const QString &uuid)
{
    return QJsonObject{{"body", text}, {"type", "text"}, {"client_uuid", uuid}};
}

// Puts each post in a few words so that a whole record compares as one list: a 500 whose message
// was kept reads "500 stored", a repeat "201 first copy", and a dropped post that kept nothing
// just "dropped".
QStringList answers(const QList<StandMessagePosts::Post> &posts)
{
    QStringList out;
    for (const StandMessagePosts::Post &post : posts)
        out.append(post.answer + (post.stored ? QStringLiteral(" stored") : post.firstCopy ? QStringLiteral(" first copy") : QString()));
    return out;
}

} // namespace

// Each test builds its own PostingFixture, so faults, the deduplication switch and the record
// start afresh, and a uuid may be used again in another test.
class StandMessagePostsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every road that creates a message deduplicates the same way: the repeat is answered with
    // the stored message, nothing new is kept, and both posts are on the record.
    void repeatGetsTheFirstCopy_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("chatId");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("first");
        QTest::addColumn<QJsonObject>("repeat");
        const QString uuid = QStringLiteral("5d0c1a7e-0000-4000-8000-000000000001");
        // The repeat's text differs from the first one's, so the comparison of bodies shows which
        // of the two messages came back.
        QTest::newRow("conversation text") << int(Kind::Conversation) << qint64(11) << "/conversations/11/messages" << textPost("Hello", uuid)
                                           << textPost("Hello again", uuid);
        QTest::newRow("group text") << int(Kind::Group) << qint64(31) << "/groups/31/messages" << textPost("Morning", uuid)
                                    << textPost("Morning!", uuid);
        // Polls carry the uuid as client_id, where the other roads use client_uuid.
        QTest::newRow("group poll") << int(Kind::Group) << qint64(31) << "/groups/31/polls"
                                    << QJsonObject{{"question", "Lunch?"}, {"options", QJsonArray{"Yes", "No"}}, {"client_id", uuid}}
                                    << QJsonObject{{"question", "Dinner?"}, {"options", QJsonArray{"Yes", "No"}}, {"client_id", uuid}};
        QTest::newRow("shared place") << int(Kind::Conversation) << qint64(11) << "/conversations/11/share-location"
                                      << QJsonObject{{"latitude", 5.6}, {"longitude", -0.2}, {"client_uuid", uuid}}
                                      << QJsonObject{{"latitude", 6.6}, {"longitude", -1.2}, {"client_uuid", uuid}};
    }
    void repeatGetsTheFirstCopy()
    {
        QFETCH(int, kind);
        QFETCH(qint64, chatId);
        QFETCH(QString, path);
        QFETCH(QJsonObject, first);
        QFETCH(QJsonObject, repeat);
        PostingFixture f;
        const auto stored = f.post(path, first);
        QVERIFY(stored->response);
        const auto again = f.post(path, repeat);
        QVERIFY(again->response);
        QCOMPARE(again->response->statusCode, 201);
        const QJsonObject original = stored->response->data.toObject().value("data").toObject();
        const QJsonObject copy = again->response->data.toObject().value("data").toObject();
        QCOMPARE(copy.value("id"), original.value("id"));
        QCOMPARE(copy.value("body"), original.value("body"));
        // Takes the uuid from whichever of the two keys this row's body uses.
        const QString uuid = first.contains("client_uuid") ? first.value("client_uuid").toString() : first.value("client_id").toString();
        QCOMPARE(f.storedWith(Kind(kind), chatId, uuid), 1);
        QCOMPARE(answers(f.posts(Kind(kind), chatId)), (QStringList{"201 stored", "201 first copy"}));
        // The record of the repeat points at the message stored by the first post.
        QCOMPARE(f.posts(Kind(kind), chatId).at(1).messageId, std::optional(original.value("id").toInteger()));
    }

    // With deduplication off a repeat is stored again, so a test can count the repeats a client
    // sent; switched back on, the first copy answers again. Posts without a uuid never match.
    void deduplicationSwitchesOffAndOn()
    {
        PostingFixture f;
        const QString uuid = QStringLiteral("5d0c1a7e-0000-4000-8000-000000000002");
        const QString path = QStringLiteral("/conversations/11/messages");
        QVERIFY(f.control({"dedupe-posts", "off"}).ok);
        const auto first = f.post(path, textPost("One", uuid));
        const auto second = f.post(path, textPost("One", uuid));
        QVERIFY(first->response && second->response);
        QVERIFY(first->response->data.toObject().value("data").toObject().value("id") != second->response->data.toObject().value("data").toObject().value("id"));
        // Both posts were kept under one uuid, each with its own id.
        QCOMPARE(f.storedWith(Kind::Conversation, 11, uuid), 2);

        QVERIFY(f.control({"dedupe-posts", "on"}).ok);
        // Messages stored while deduplication was off are matched as well: this third post finds
        // one of the two already there, and the count stays at 2.
        QVERIFY(f.post(path, textPost("One", uuid))->response);
        QCOMPARE(f.storedWith(Kind::Conversation, 11, uuid), 2);
        // Two equal bodies without a uuid are two messages, even with deduplication on.
        QVERIFY(f.post(path, QJsonObject{{"body", "no uuid"}})->response);
        QVERIFY(f.post(path, QJsonObject{{"body", "no uuid"}})->response);
        QCOMPARE(answers(f.posts(Kind::Conversation, 11)), (QStringList{"201 stored", "201 stored", "201 first copy", "201 stored", "201 stored"}));
        QVERIFY(!f.control({"dedupe-posts", "maybe"}).ok);
    }

    // The next `count` posts of the chat meet the fault and store nothing; the one after them,
    // and every post to another chat meanwhile, is taken.
    void faultsMeetTheNextPosts_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("status"); // 0: no answer at all
        QTest::addColumn<QString>("message");
        // With no status or text given, the fault answers 500 with "Server Error".
        QTest::newRow("500") << QStringList{"fail-posts", "conversation", "11", "2"} << "500" << 500 << "Server Error";
        QTest::newRow("422 with its text") << QStringList{"fail-posts", "conversation", "11", "2", "422", "The body is too long."} << "422" << 422
                                           << "The body is too long.";
        // A dropped or hung post gives the client an error without an HTTP status, which the test
        // reads as 0.
        QTest::newRow("dropped") << QStringList{"drop-posts", "conversation", "11", "2"} << "dropped" << 0 << QString();
        QTest::newRow("hung") << QStringList{"hang-posts", "conversation", "11", "2"} << "hung" << 0 << QString();
    }
    void faultsMeetTheNextPosts()
    {
        QFETCH(QStringList, command);
        QFETCH(QString, answer);
        QFETCH(int, status);
        QFETCH(QString, message);
        PostingFixture f;
        QVERIFY(f.control(command).ok);
        const QString path = QStringLiteral("/conversations/11/messages");
        // These limits run on the sandbox's virtual clock. Both have the same length, so one
        // advance of 5001 ms passes whichever is running.
        ApiRequestOptions patience;
        patience.connectTimeoutMs = 5'000;
        patience.receiveTimeoutMs = 5'000;
        for (int i = 1; i <= 2; ++i) {
            // A uuid of its own for each try, ending in 101 and 102, so no post can be taken for a
            // repeat of another.
            const QString uuid = QStringLiteral("5d0c1a7e-0000-4000-8000-00000000010%1").arg(i);
            auto pending = startPost(*f.api, path, textPost(QStringLiteral("Try %1").arg(i), uuid), patience);
            QTRY_COMPARE(f.posts(Kind::Conversation, 11).size(), i);
            if (answer == u"hung") {
                // Silence until the client gives up: nothing ends it before its time-out.
                QCoreApplication::processEvents();
                QVERIFY(!pending->done);
                // One millisecond past the 5000 ms limit, so the client gives up at once instead
                // of after a real wait.
                f.sandbox.clock().advance(5'001);
            }
            QTRY_VERIFY(pending->done);
            QVERIFY(pending->error);
            QCOMPARE(pending->error->status().value_or(0), status);
            if (status != 0)
                QCOMPARE(pending->error->message(), message);
            QCOMPARE(f.storedWith(Kind::Conversation, 11, uuid), 0);
            // Another chat is not touched by the fault.
            QVERIFY(f.post(QStringLiteral("/groups/31/messages"), textPost("Meanwhile", uuid))->response);
        }
        // The fault was set for two posts and both are used up, so the third is stored.
        QVERIFY(f.post(path, textPost("Third", QStringLiteral("5d0c1a7e-0000-4000-8000-000000000103")))->response);
        QCOMPARE(answers(f.posts(Kind::Conversation, 11)), (QStringList{answer, answer, "201 stored"}));
        QCOMPARE(answers(f.posts(Kind::Group, 31)), (QStringList{"201 stored", "201 stored"}));
    }

    // A service that stored the message and then failed or fell silent: the client sees a
    // failure, and its repeat with the same client uuid gets the stored message, kept once.
    void answerLostAfterStoringIsRecoveredByTheRepeat_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("answer");
        QTest::newRow("500") << QStringList{"fail-posts", "conversation", "11", "1", "500", "taken", "Try later"} << "500";
        // "taken" may follow the chat directly; without a count the fault meets one post, and the
        // repeat gets through.
        QTest::newRow("dropped") << QStringList{"drop-posts", "conversation", "11", "taken"} << "dropped";
        QTest::newRow("hung") << QStringList{"hang-posts", "conversation", "11", "1", "taken"} << "hung";
    }
    void answerLostAfterStoringIsRecoveredByTheRepeat()
    {
        QFETCH(QStringList, command);
        QFETCH(QString, answer);
        PostingFixture f;
        QVERIFY(f.control(command).ok);
        const QString uuid = QStringLiteral("5d0c1a7e-0000-4000-8000-000000000201");
        const QString path = QStringLiteral("/conversations/11/messages");
        ApiRequestOptions patience;
        patience.connectTimeoutMs = 5'000;
        patience.receiveTimeoutMs = 5'000;
        auto lost = startPost(*f.api, path, textPost("Once", uuid), patience);
        // The record shows the post as soon as the fault has met it, so the hung row can move the
        // clock without losing the message.
        QTRY_COMPARE(f.posts(Kind::Conversation, 11).size(), 1);
        if (answer == u"hung")
            f.sandbox.clock().advance(5'001);
        QTRY_VERIFY(lost->done);
        QVERIFY(lost->error);
        if (answer == u"500")
            QCOMPARE(lost->error->message(), QStringLiteral("Try later"));
        // The message is in the chat although the client was told of a failure.
        QCOMPARE(f.storedWith(Kind::Conversation, 11, uuid), 1);

        const auto again = f.post(path, textPost("Once", uuid));
        QVERIFY(again->response);
        // The record of the lost post already has the message's id, which the client first learns
        // from the repeat.
        QCOMPARE(std::optional(again->response->data.toObject().value("data").toObject().value("id").toInteger()),
                 f.posts(Kind::Conversation, 11).at(0).messageId);
        QCOMPARE(f.storedWith(Kind::Conversation, 11, uuid), 1);
        QCOMPARE(answers(f.posts(Kind::Conversation, 11)), (QStringList{answer + " stored", "201 first copy"}));
    }

    // Clearing with a chat named removes that chat's faults alone; clearing without one removes
    // the rest too. The drop was set for five posts and meets one, so the last post succeeds
    // because of the clearing, not because the count ran out.
    void clearedFaultsAreGone()
    {
        PostingFixture f;
        QVERIFY(f.control({"drop-posts", "conversation", "11", "5"}).ok);
        QVERIFY(f.control({"fail-posts", "group", "31", "5", "503"}).ok);
        QVERIFY(f.control({"clear-post-faults", "group", "31"}).ok);
        QVERIFY(f.post(QStringLiteral("/groups/31/messages"), textPost("Up", QStringLiteral("a")))->response);
        QVERIFY(f.post(QStringLiteral("/conversations/11/messages"), textPost("Down", QStringLiteral("b")))->error);
        QVERIFY(f.control({"clear-post-faults"}).ok);
        QVERIFY(f.post(QStringLiteral("/conversations/11/messages"), textPost("Up", QStringLiteral("c")))->response);
        QCOMPARE(answers(f.posts(Kind::Conversation, 11)), (QStringList{"dropped", "201 stored"}));
    }

    // Each row breaks one part of a command: the chat, its kind, its id, the count, the word after
    // the count, or the status.
    void refusesMalformedFaultCommands_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::newRow("no chat") << QStringList{"drop-posts"};
        QTest::newRow("unknown kind") << QStringList{"hang-posts", "channel", "31"};
        QTest::newRow("no id") << QStringList{"fail-posts", "group", "thirty"};
        QTest::newRow("zero count") << QStringList{"drop-posts", "group", "31", "0"};
        QTest::newRow("words after the count") << QStringList{"hang-posts", "group", "31", "2", "slowly"};
        QTest::newRow("status not an error") << QStringList{"fail-posts", "group", "31", "1", "200"};
    }
    void refusesMalformedFaultCommands()
    {
        QFETCH(QStringList, command);
        PostingFixture f;
        QVERIFY(!f.control(command).ok);
        // A refused command must leave no fault behind, so a post to the group most rows name
        // still goes through.
        QVERIFY(f.post(QStringLiteral("/groups/31/messages"), textPost("Up", QStringLiteral("a")))->response);
    }

    // The record as a script outside reads it: JSON from a loopback GET, one chat or all.
    void recordIsReadableOverHttp()
    {
        PostingFixture f;
        QVERIFY(f.control({"fail-posts", "conversation", "11", "1"}).ok);
        QVERIFY(f.post(QStringLiteral("/conversations/11/messages"), textPost("Hi", QStringLiteral("u-1")))->error);
        QVERIFY(f.post(QStringLiteral("/conversations/11/messages"), textPost("Hi", QStringLiteral("u-1")))->response);
        QVERIFY(f.post(QStringLiteral("/groups/31/messages"), textPost("Hi", QStringLiteral("u-2")))->response);

        // A plain network manager without the client's token, as an outside script would have.
        QNetworkAccessManager network;
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(f.server.origin() + "/stand/message-posts?chat=conversation&id=11"))));
        QTRY_VERIFY(reply->isFinished());
        const QJsonObject record = QJsonDocument::fromJson(reply->readAll()).object();
        QCOMPARE(record.value("deduplicating"), QJsonValue(true));
        const QJsonArray posts = record.value("posts").toArray();
        QCOMPARE(posts.size(), 2);
        // The whole object is compared, so this also shows that a post which stored nothing has no
        // message_id key.
        QCOMPARE(posts.at(0).toObject(), (QJsonObject{{"chat", "conversation"}, {"chat_id", 11}, {"client_uuid", "u-1"}, {"answer", "500"},
                                                      {"stored", false}, {"first_copy", false}}));
        QCOMPARE(posts.at(1).toObject().value("answer"), QJsonValue("201"));
        QCOMPARE(posts.at(1).toObject().value("stored"), QJsonValue(true));
        QVERIFY(posts.at(1).toObject().value("message_id").isDouble());

        reply.reset(network.get(QNetworkRequest(QUrl(f.server.origin() + "/stand/message-posts"))));
        QTRY_VERIFY(reply->isFinished());
        // The two posts of the conversation and the one of the group.
        QCOMPARE(QJsonDocument::fromJson(reply->readAll()).object().value("posts").toArray().size(), 3);
        // The same record as text: chat, id, client uuid, then the answer and what became of the
        // message.
        const StandControlAnswer listed = f.control({"message-posts", "group", "31"});
        QCOMPARE(listed.text, QStringLiteral("group 31 u-2 201 stored"));
    }
};

CORVESSA_TEST(StandMessagePostsTest)
#include "tst_stand_message_posts.moc"

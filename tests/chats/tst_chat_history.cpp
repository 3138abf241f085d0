/*
 * Checks how the repository builds a chat's message history from the local cache and the service,
 * and what it writes back. A typical test fills the storage, sets up an answer or a failure on the
 * test server, awaits one repository call, and then compares the returned messages, the recorded
 * requests and the rows now in the cache. The setup has to come before the call, since both the
 * cached rows and the route decide which path the repository takes. The merge rules are also
 * tested directly on lists, without storage or server.
 */
#include "chat_fixture.h"
#include "log_capture.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QSqlQuery>
#include <QTest>
#include <QTimeZone>

namespace {


// Builds a message from user 1 in conversation 11. Id and time are separate arguments, so a test
// can give an unsent message id 0 and still place it late in the history. The body is "m" plus the
// id, which lets a test recognise an unchanged copy, such as "m55".
Message message(qint64 id, int secs, std::optional<QString> clientId = std::nullopt, std::optional<QString> status = std::nullopt)
{
    Message m;
    m.id = id;
    m.conversationId = 11;
    m.senderId = 1;
    m.body = QStringLiteral("m%1").arg(id);
    m.createdAt = ChatDateTime(QDateTime::fromSecsSinceEpoch(1'700'000'000 + secs, Qt::UTC));
    m.clientId = clientId;
    m.sendState = sendStateFromText(status);
    return m;
}

// Keeps order and duplicates, so comparing the result checks the sorting as well as the content.
QList<qint64> idsOf(const QList<Message> &messages)
{
    QList<qint64> ids;
    for (const Message &m : messages)
        ids.append(m.id);
    return ids;
}

// Both ends are included and the second offset equals the id, so a higher id is also later:
// range(1, 200) gives 200 messages.
QList<Message> range(qint64 from, qint64 to)
{
    QList<Message> out;
    for (qint64 id = from; id <= to; ++id)
        out.append(message(id, int(id)));
    return out;
}

// Lists the after_id of each recorded request in order. A request without that parameter gives an
// empty string, so plain page loads remain visible between the pulls.
QStringList afterIds(const ChatFixture &f, const QString &path)
{
    QStringList ids;
    for (const StandRequest &r : f.requests(kGet, path))
        ids.append(r.query.queryItemValue("after_id"));
    return ids;
}

} // namespace

// Message histories: cache first, merged pages, older pages and catch-up pulls.
class ChatHistoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A chat view paints the newest cached window before any request goes out.
    void cachedWindowComesFirst()
    {
        ChatFixture f;
        await(f.storage->saveMessages(ChatRef::conversation(11), range(1, 200)));
        const QList<Message> window = await(f.repository->loadLatestMessages(ChatRef::conversation(11)));
        // The size follows the repository's own constant. The last id being 200 shows that the
        // window is cut from the newest end and still runs from old to new.
        QCOMPARE(window.size(), ChatRepository::kFirstWindow);
        QCOMPARE(window.last().id, 200);
        QVERIFY(f.server.requests().isEmpty());
    }

    // Opening a chat writes the fresh page only: the cached history is not rewritten.
    void mergeSavesOnlyFreshRows()
    {
        ChatFixture f;
        QList<Message> old = range(1, 50);
        old.append(message(239, 100000)); // an older copy of a message on the fresh page
        await(f.storage->saveMessages(ChatRef::conversation(11), old));
        // Marks the cached rows with a known sync time. A row saved again gets a new one, so
        // counting the rows still at 1000 shows which were left alone.
        f.database->exec(QStringLiteral("UPDATE messages SET last_synced_at = 1000"));
        const QList<Message> merged = await(f.repository->getMessages(ChatRef::conversation(11)));
        // There are 51 cached rows and 100 fresh ones, and id 239 is in both: 51 + 100 - 1 = 150.
        QCOMPARE(merged.size(), 150);
        QCOMPARE(f.requests(kGet, "/conversations/11/messages").first().query.toString(), QStringLiteral("limit=100&recent=1"));
        QSqlQuery untouched = f.database->exec(QStringLiteral("SELECT COUNT(*) FROM messages WHERE last_synced_at = 1000"));
        untouched.next();
        // Of the 51 marked rows only 239 is on the fresh page and gets rewritten, which leaves 50.
        QCOMPARE(untouched.value(0).toInt(), 50);
        const QList<Message> cached = await(f.storage->loadMessages(ChatRef::conversation(11)));
        // What the caller got and what a later start would read from the cache must be the same
        // history in the same order.
        QCOMPARE(idsOf(cached), idsOf(merged));
    }

    // A status of 0 sets up no failure, and count is not looked at when failure has text. The
    // cache holds 3 messages and the server's page 100, so the count tells which of the two
    // answered.
    void offlineAndFailures_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("cached");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("failure");
        QTest::newRow("offline, cached: no request") << false << true << 0 << 0 << 3 << QString();
        // Being offline holds the request back only when the cache can answer. With nothing cached
        // the request is made anyway, and as the test server does reply, its 100 messages come
        // back.
        QTest::newRow("offline, empty cache: still tried") << false << false << 0 << 1 << 100 << QString();
        QTest::newRow("failure, cached") << true << true << 500 << 1 << 3 << QString();
        // With no cached messages to fall back on, the error reaches the caller, carrying the HTTP
        // status and the service's own message.
        QTest::newRow("failure, empty cache") << true << false << 500 << 1 << 0 << QStringLiteral("Failed to load messages (HTTP 500): boom");
    }
    void offlineAndFailures()
    {
        QFETCH(bool, online);
        QFETCH(bool, cached);
        QFETCH(int, status);
        QFETCH(int, requests);
        QFETCH(int, count);
        QFETCH(QString, failure);
        ChatFixture f;
        if (cached)
            await(f.storage->saveMessages(ChatRef::conversation(11), range(1, 3)));
        if (status)
            f.server.failWith(kGet, "/api/v1/conversations/11/messages", status, QJsonObject{{"message", "boom"}});
        auto repository = f.makeRepository(online);
        if (!failure.isEmpty())
            QCOMPARE(failureTextOf(repository->getMessages(ChatRef::conversation(11))), failure);
        else
            QCOMPARE(await(repository->getMessages(ChatRef::conversation(11))).size(), count);
        // The number of requests is checked in the failing cases too, so a silent retry would show
        // up here.
        QCOMPARE(f.requests(kGet, "/conversations/11/messages").size(), requests);
    }

    // One malformed message never loses the page.
    void malformedItemsAreSkipped()
    {
        ChatFixture f;
        f.server.overrideRoute(kGet, "/api/v1/groups/31/messages", [](const StandRequest &) {
            QJsonArray items;
            for (int i = 1; i <= 99; ++i)
                items.append(QJsonObject{{"id", i}, {"group_id", 31}, {"sender_id", 2}, {"body", "hi"}, {"created_at", "2026-01-05T10:00:00Z"}});
            // This item has no sender_id and no created_at and is dropped, while the 99 before it
            // are still returned.
            items.append(QJsonObject{{"id", 100}, {"body", "no sender"}});
            return StandResponse::json(QJsonObject{{"data", items}});
        });
        LogCapture log;
        QCOMPARE(await(f.repository->getMessages(ChatRef::group(31))).size(), 99);
        QVERIFY(log.anyStartsWith(QStringLiteral("Skipping malformed group#31 message from API: ")));
        // That warning is for a page on which nothing could be read, so it must not appear when 99
        // items were kept.
        QVERIFY(!log.mentions(QStringLiteral("but none parsed")));

        // The page's one item holds only an id, so nothing can be read. The result is an empty
        // list, not an error, and the log names the number of items.
        f.server.overrideRoute(kGet, "/api/v1/groups/32/messages", [](const StandRequest &) {
            return StandResponse::json(QJsonObject{{"data", QJsonArray{QJsonObject{{"id", 5}}}}});
        });
        QVERIFY(await(f.repository->getMessages(ChatRef::group(32))).isEmpty());
        QVERIFY(log.has(QStringLiteral("⚠️ group#32: API returned 1 item(s) but none parsed")));
    }

    void mergeMessageHistory_data()
    {
        QTest::addColumn<QList<Message>>("cached");
        QTest::addColumn<QList<Message>>("fresh");
        QTest::addColumn<QList<qint64>>("ids");
        const Message failed = message(0, 5000, QStringLiteral("U"), QStringLiteral("failed"));
        // The failed message has id 0 but second 5000, later than seconds 50 to 52, so it is
        // expected at the end.
        QTest::newRow("failed message kept until echoed") << QList<Message>{failed} << range(50, 52) << QList<qint64>{50, 51, 52, 0};
        // The ids 0 and 60 differ, so the shared client id "U" is the only link between the local
        // message and its echo.
        Message echo = message(60, 5001, QStringLiteral("U"));
        QTest::newRow("echoed client id drops it") << QList<Message>{failed} << QList<Message>{echo} << QList<qint64>{60};
        // Without a client id no echo could ever be matched to this message, so keeping it could
        // leave a duplicate that never goes away.
        QTest::newRow("sending without client id dropped") << QList<Message>{message(0, 5000, std::nullopt, QStringLiteral("sending"))} << range(50, 51)
                                                           << QList<qint64>{50, 51};
        // Id 10 lies before the fresh page and id 60 inside it. The result is 10 followed by 50 to
        // 149, 101 ids in all, with 60 only once.
        QList<Message> cached{message(10, 10), message(60, 60)};
        QList<qint64> expected{10};
        for (qint64 id = 50; id <= 149; ++id)
            expected.append(id);
        QTest::newRow("older settled stays, covered copy replaced") << cached << range(50, 149) << expected;
        // An empty page is no sign that messages were deleted, so the cached ones stay.
        QTest::newRow("empty fresh") << cached << QList<Message>{} << QList<qint64>{10, 60};
        QTest::newRow("empty cache") << QList<Message>{} << range(1, 2) << QList<qint64>{1, 2};
    }
    void mergeMessageHistory()
    {
        QFETCH(QList<Message>, cached);
        QFETCH(QList<Message>, fresh);
        QFETCH(QList<qint64>, ids);
        const QList<Message> merged = ChatRepository::mergeMessageHistory(cached, fresh);
        QCOMPARE(idsOf(merged), ids);
        // Subtracting the first fresh id turns an id into a position, which needs fresh ids
        // without gaps: 60 - 50 = 10 on the long page and 60 - 60 = 0 for the echo. With an empty
        // page there is nothing to index.
        for (const Message &m : merged)
            if (m.id == 60 && !fresh.isEmpty())
                QCOMPARE(m.body, fresh.at(qsizetype(60 - fresh.first().id)).body);
    }

    // The fresh copy names the quoted message through replyToId but brings no preview. The merge
    // has to take the preview from the cached copy, or the quote would vanish as soon as the page
    // replaces it.
    void replyPreviewCarriesOver()
    {
        Message cached = message(7, 7);
        cached.replyToId = 3;
        cached.parts.set(ReplyPreview::fromJson(QJsonObject{{"id", 3}, {"body", "quoted"}}));
        Message fresh = message(7, 7);
        fresh.replyToId = 3;
        QCOMPARE(ChatRepository::mergeMessageHistory({cached}, {fresh}).first().parts, cached.parts);
    }

    // A page folded into the cache keeps the quote its cached copy had and leaves the rest of the
    // history as it was.
    void persistedPageKeepsCachedQuotes()
    {
        ChatFixture f;
        Message quoted = message(7, 7);
        quoted.replyToId = 3;
        quoted.parts.set(ReplyPreview::fromJson(QJsonObject{{"id", 3}, {"body", "quoted"}}));
        QList<Message> old = range(1, 6);
        old.append(quoted);
        await(f.storage->saveMessages(ChatRef::conversation(11), old));
        // The same marking as in mergeSavesOnlyFreshRows: a row written after this no longer has
        // 1000.
        f.database->exec(QStringLiteral("UPDATE messages SET last_synced_at = 1000"));
        // The incoming copy of 7 has a new body but no quote, so the stored row must take its body
        // from this one and its quote from the cached one.
        Message fresh = message(7, 7);
        fresh.replyToId = 3;
        fresh.body = QStringLiteral("edited");
        await(f.repository->persistMessages(ChatRef::conversation(11), {fresh, message(8, 8)}));
        const QList<Message> cached = await(f.storage->loadMessages(ChatRef::conversation(11)));
        QCOMPARE(idsOf(cached), (QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8}));
        QCOMPARE(cached.at(6).body, QStringLiteral("edited"));
        // Index 6 is message 7, as the ids run from 1 without a gap.
        QCOMPARE(cached.at(6).parts, quoted.parts);
        QSqlQuery untouched = f.database->exec(QStringLiteral("SELECT COUNT(*) FROM messages WHERE last_synced_at = 1000"));
        untouched.next();
        // Seven rows were marked and 7 was rewritten, which leaves 1 to 6. Message 8 was added
        // later and never had the mark.
        QCOMPARE(untouched.value(0).toInt(), 6);
    }

    // When meta.has_more is a boolean it decides. Without it the page length does: the request
    // asks for 50, so 50 messages mean that more may follow and 49 mean the end.
    void olderConversationPages_data()
    {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<bool>("hasMore");
        QTest::addColumn<bool>("failed");
        auto items = [](int n) {
            QJsonArray out;
            for (int i = 1; i <= n; ++i)
                out.append(QJsonObject{{"id", i}, {"sender_id", 2}, {"body", "x"}, {"created_at", "2026-01-05T10:00:00Z"}});
            return out;
        };
        QTest::newRow("meta says no more, 50 read") << QJsonObject{{"data", items(50)}, {"meta", QJsonObject{{"has_more", false}}}} << false << false;
        QTest::newRow("no meta, 49 read") << QJsonObject{{"data", items(49)}} << false << false;
        QTest::newRow("no meta, 50 read") << QJsonObject{{"data", items(50)}} << true << false;
        // A has_more of the wrong type fails the whole page; it is not read as true or false, nor
        // is the page length used in its place.
        QTest::newRow("has_more not a boolean") << QJsonObject{{"data", items(3)}, {"meta", QJsonObject{{"has_more", "yes"}}}} << false << true;
        // An empty page is an ordinary answer that ends the history, so failed stays false.
        QTest::newRow("the end") << QJsonObject{{"data", QJsonArray{}}} << false << false;
    }
    void olderConversationPages()
    {
        QFETCH(QJsonObject, body);
        QFETCH(bool, hasMore);
        QFETCH(bool, failed);
        ChatFixture f;
        f.server.overrideRoute(kGet, "/api/v1/conversations/11/messages", [body](const StandRequest &) { return StandResponse::json(body); });
        const OlderMessagesPage page = await(f.repository->getOlderConversationMessages(11, 100));
        QCOMPARE(page.hasMore, hasMore);
        QCOMPARE(page.failed, failed);
        // For conversations the cursor is a message id; groups use a time instead, as
        // olderGroupCursorIsUtcWithMicroseconds shows.
        QCOMPARE(f.requests(kGet, "/conversations/11/messages").first().query.toString(), QStringLiteral("before=100&limit=50"));
        // A page that was read is also cached in full, including the empty one, which leaves 0
        // rows.
        if (!failed)
            QCOMPARE(await(f.storage->loadMessages(ChatRef::conversation(11))).size(), body.value("data").toArray().size());
    }

    // A page that could not load is told apart from the end of the history.
    void olderPageFailureIsNotTheEnd()
    {
        ChatFixture f;
        f.server.failWith(kGet, "/api/v1/groups/31/messages", 500);
        LogCapture log;
        // The HTTP 500 comes back inside the page and is not thrown. Since hasMore is false here
        // just as at the real end, a caller has to look at failed first.
        const OlderMessagesPage page = await(f.repository->getOlderGroupMessages(31, ChatDateTime(QDateTime::currentDateTimeUtc())));
        QVERIFY(page.failed);
        QVERIFY(!page.hasMore && page.messages.isEmpty());
        QVERIFY(log.anyStartsWith(QStringLiteral("getOlderGroupMessages failed: ")));
    }

    void olderGroupCursorIsUtcWithMicroseconds()
    {
        ChatFixture f;
        // QDateTime holds milliseconds only, so the further 125 microseconds are passed
        // separately. 10:00:00.250 at two hours ahead of UTC is 08:00:00.250 UTC, and with the 125
        // appended the cursor ends in .250125Z.
        const ChatDateTime local(QDateTime(QDate(2026, 3, 1), QTime(10, 0, 0, 250), QTimeZone(7200)), 125);
        const OlderMessagesPage page = await(f.repository->getOlderGroupMessages(31, local));
        // Fully decoded, so the comparison does not depend on how the time was percent-encoded in
        // the URL.
        QCOMPARE(f.requests(kGet, "/groups/31/messages").first().query.queryItemValue("before", QUrl::FullyDecoded), QStringLiteral("2026-03-01T08:00:00.250125Z"));
        QVERIFY(!page.failed);
    }

    // The pull asks after the newest cached id, page by page, until a short page.
    void pullPagesFromTheNewestCachedId()
    {
        ChatFixture f;
        // Loading the page before 121 caches messages up to 120, which sets the starting point of
        // the pull.
        const QList<Message> first = await(f.repository->getOlderConversationMessages(11, 121)).messages;
        QCOMPARE(first.last().id, 120);
        const QList<Message> pulled = await(f.repository->pullNewMessages(ChatRef::conversation(11)));
        // The conversation ends at 240. After 120 comes a full page, 121 to 220, and then a short
        // one, 221 to 240, which ends the pull: 100 + 20 = 120.
        QCOMPARE(pulled.size(), 120);
        // The empty entry is the older page loaded first; the other two are the pull, each asking
        // after the last id known by then.
        QCOMPARE(afterIds(f, "/conversations/11/messages"), (QStringList{"", "120", "220"}));
        QCOMPARE(await(f.storage->getMaxMessageId(ChatRef::conversation(11))), std::optional<qint64>(240));
    }

    // A full page that does not get past the id asked for ends the pull.
    void pullStopsOnAPageThatDoesNotAdvance()
    {
        ChatFixture f;
        // The newest cached id is 150, so the pull asks after 150. The route below ignores that
        // and gives ids 1 to 100, a full page that ends before the point asked for.
        await(f.storage->saveMessages(ChatRef::conversation(11), range(100, 150)));
        f.server.overrideRoute(kGet, "/api/v1/conversations/11/messages", [](const StandRequest &) {
            QJsonArray items;
            for (int i = 1; i <= 100; ++i)
                items.append(QJsonObject{{"id", i}, {"sender_id", 2}, {"body", "x"}, {"created_at", "2026-01-05T10:00:00Z"}});
            return StandResponse::json(QJsonObject{{"data", items}});
        });
        QCOMPARE(await(f.repository->pullNewMessages(ChatRef::conversation(11))).size(), 100);
        // A full page usually leads to another request. Without the check on progress, the same
        // page would be fetched again and again.
        QCOMPARE(f.requests(kGet, "/conversations/11/messages").size(), 1);
    }

    // With no cached id to start from, the pull gives the latest page of 100 instead of walking
    // through the whole history. Offline it gives an empty list and no error.
    void pullWithoutCacheLoadsTheChat()
    {
        ChatFixture f;
        QCOMPARE(await(f.repository->pullNewMessages(ChatRef::conversation(11))).size(), 100);
        QVERIFY(await(f.makeRepository(false)->pullNewMessages(ChatRef::conversation(11))).isEmpty());
    }

    // Removed from a group: its row leaves the cached list, nothing is thrown.
    void forbiddenGroupIsEvicted_data()
    {
        QTest::addColumn<bool>("pull");
        QTest::newRow("history") << false;
        QTest::newRow("pull, second page") << true;
    }
    void forbiddenGroupIsEvicted()
    {
        QFETCH(bool, pull);
        ChatFixture f;
        // The group list is loaded first so that the cache has a row for group 31 to lose; the
        // five others must remain.
        await(f.repository->getGroups());
        await(f.storage->saveMessages(ChatRef::group(31), {message(1, 1)}));
        int calls = 0;
        f.server.overrideRoute(kGet, "/api/v1/groups/31/messages", [&calls, pull](const StandRequest &) {
            // In the pull case the first call gives a full page, ids 2 to 101, which makes the
            // pull ask again and meet the 403. In the history case pull is false, so the first
            // call is already refused.
            if (pull && ++calls == 1) {
                QJsonArray items;
                for (int i = 2; i <= 101; ++i)
                    items.append(QJsonObject{{"id", i}, {"group_id", 31}, {"sender_id", 2}, {"body", "x"}, {"created_at", "2026-01-05T10:00:00Z"}});
                return StandResponse::json(QJsonObject{{"data", items}});
            }
            return StandResponse::error(403, QStringLiteral("Forbidden"));
        });
        const QList<Message> result = pull ? await(f.repository->pullNewMessages(ChatRef::group(31))) : await(f.repository->getMessages(ChatRef::group(31)));
        // The history falls back on the one cached message, while the pull gives nothing although
        // its first page had arrived.
        QCOMPARE(result.size(), pull ? 0 : 1);
        const QList<GroupSummary> groups = await(f.storage->loadGroups());
        QCOMPARE(groups.size(), 5);
        QVERIFY(std::none_of(groups.begin(), groups.end(), [](const GroupSummary &g) { return g.id == 31; }));
    }

    // A history asked for under one account and answered after a switch is not cached.
    void historyAnsweredAfterASwitchIsDropped()
    {
        ChatFixture f;
        // The answer is held back so that the account changes while the request is still open. The
        // switch is tied to the request being recorded, which is certain to be after it was sent,
        // and happens once only.
        f.server.delay(kGet, "/api/v1/conversations/11/messages", 300);
        QObject::connect(&f.server, &StandServer::requestRecorded, &f.server, [&f](const StandRequest &) { f.signIn(2); },
                         Qt::SingleShotConnection);
        QCOMPARE(failureTextOf(f.repository->getMessages(ChatRef::conversation(11))), QStringLiteral("The signed-in account changed"));
        // Read after the switch, so this shows that the first account's page did not land in the
        // cache now in use.
        QVERIFY(await(f.storage->loadMessages(ChatRef::conversation(11))).isEmpty());

    }

    // Edits and deletions from the realtime link reach the message of that chat only.
    void remoteChangesNameTheirChat()
    {
        ChatFixture f;
        // Both chats get a message with id 55, so a change looked up by id alone could hit the
        // wrong one.
        Message inGroup = message(55, 1);
        // The helper fills in conversation 11; a group message has groupId set and no
        // conversationId.
        inGroup.conversationId.reset();
        inGroup.groupId = 31;
        await(f.storage->saveMessages(ChatRef::conversation(11), {message(55, 1)}));
        await(f.storage->saveMessages(ChatRef::group(31), {inGroup}));
        await(f.repository->applyRemoteMessageEdit(ChatRef::group(31), 55, QStringLiteral("edited")));
        await(f.repository->applyRemoteDeleteForEveryone(ChatRef::group(31), 55));
        QCOMPARE(await(f.storage->loadMessages(ChatRef::conversation(11))).first().body, QStringLiteral("m55"));
        QVERIFY(!await(f.storage->loadMessages(ChatRef::conversation(11))).first().isDeleted);
        // Deleting for everyone keeps the row and only marks it, so the group's history still has
        // a first message to look at.
        QVERIFY(await(f.storage->loadMessages(ChatRef::group(31))).first().isDeleted);
    }
};

CORVESSA_TEST(ChatHistoryTest)

#include "tst_chat_history.moc"

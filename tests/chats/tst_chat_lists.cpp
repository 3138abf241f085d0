/*
 * Checks the conversation and group lists that the repository returns: their sorting and caching,
 * how fetched rows are joined with cached ones, and what comes back when the request fails, the
 * program is offline or the account changes. Tests that need cached rows save them or load the
 * list once, and then load it again to see the two joined. Closing the fixture's database is how
 * the cache is made unreadable, so that step comes after the saving. The unread tests also change
 * the test server's messages and use the virtual clock, because a local read is weighed against
 * the time of later messages.
 */
#include "chat_fixture.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QTest>

namespace {


// The peer gets id + 100 and the name "Peer" plus the id. Row 11 thus says "Peer 11", unlike the
// service's row, and a joined row shows which side its name came from.
ConversationSummary conversationRow(qint64 id, const QString &preview, std::optional<QDateTime> at, qint64 unread = 0, bool pinned = false)
{
    ConversationSummary c;
    c.id = id;
    c.otherUser.id = id + 100;
    c.otherUser.name = QStringLiteral("Peer %1").arg(id);
    c.lastMessagePreview = preview;
    c.lastMessageAt = at;
    c.unreadCount = unread;
    c.isPinned = pinned;
    return c;
}

// Gives a pointer into the list, or nullptr when the id is absent. The tests pass the temporary
// list from await and do not test for null, so they must expect the row and copy or use it within
// the same statement.
const ConversationSummary *find(const QList<ConversationSummary> &rows, qint64 id)
{
    for (const ConversationSummary &c : rows)
        if (c.id == id)
            return &c;
    return nullptr;
}

// Counts seconds from a fixed moment, so a larger argument is a later time: at(20) is newer than
// at(10).
QDateTime at(int secs)
{
    return QDateTime::fromSecsSinceEpoch(1'700'000'000 + secs, Qt::UTC);
}

} // namespace

// The conversation and group lists: the service's rows joined with the cache.
class ChatListsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void onlineListIsSortedAndCached()
    {
        ChatFixture f;
        const QList<ConversationSummary> rows = await(f.repository->getConversations());
        QCOMPARE(rows.size(), 11);
        // Pinned rows stand above the others whatever their times. Index 2 is the first row
        // without a pin, so the time check below starts by comparing 3 with 2.
        QVERIFY(rows.at(0).isPinned && rows.at(1).isPinned && !rows.at(2).isPinned);
        for (int i = 3; i < rows.size(); ++i)
            QVERIFY(*rows.at(i - 1).lastMessageAt >= *rows.at(i).lastMessageAt);
        QCOMPARE(await(f.storage->loadConversations()).size(), 11);

        const QList<GroupSummary> groups = await(f.repository->getGroups());
        QCOMPARE(groups.size(), 6);
        QVERIFY(groups.first().isPinned);
        QCOMPARE(await(f.storage->loadGroups()).size(), 6);
    }

    // What a failed or odd answer gives, with a readable or an unreadable cache.
    void fallbacks_data()
    {
        // Two rows are cached before each case, so a result of 2 means that the cache answered.
        // When the cache cannot be read, a 401 gives an empty list, while a 500 or a body of the
        // wrong form raises an error.
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<bool>("cacheReadable");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("failure");
        QTest::newRow("no data or conversations key") << 200 << QJsonObject{{"items", QJsonArray{}}} << true << 2 << QString();
        QTest::newRow("401, cache readable") << 401 << QJsonObject{{"message", "Unauthenticated."}} << true << 2 << QString();
        QTest::newRow("401, cache unreadable") << 401 << QJsonObject{{"message", "Unauthenticated."}} << false << 0 << QString();
        QTest::newRow("500, cache unreadable") << 500 << QJsonObject{{"message", "boom"}} << false << 0
                                               << QStringLiteral("Failed to load conversations (HTTP 500): boom");
        // The error lists the keys that were found, here "items", next to the two that were
        // expected.
        QTest::newRow("bad format, cache unreadable") << 200 << QJsonObject{{"items", 1}} << false << 0
                                                      << QStringLiteral("Failed to load conversations: Unexpected response format: expected "
                                                                        "\"data\" or \"conversations\" key. Got: items");
    }
    void fallbacks()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, body);
        QFETCH(bool, cacheReadable);
        QFETCH(int, rows);
        QFETCH(QString, failure);
        ChatFixture f;
        await(f.storage->saveConversations({conversationRow(1, "old", at(10)), conversationRow(2, "new", at(20))}));
        // Also used for the rows with status 200, where the HTTP answer succeeds but its body has
        // neither of the expected keys.
        f.server.failWith(kGet, "/api/v1/conversations", status, body);
        if (!cacheReadable)
            f.database->close();
        if (!failure.isEmpty()) {
            QCOMPARE(failureTextOf(f.repository->getConversations()), failure);
            return;
        }
        const QList<ConversationSummary> list = await(f.repository->getConversations());
        QCOMPARE(list.size(), rows);
        if (rows == 2)
            QCOMPARE(list.first().id, 2); // sorted
    }

    // Offline lists come from the cache alone. Even an empty cache leads to no request, unlike a
    // message history, which is still asked for in that case. A closed database counts as an empty
    // cache and raises no error.
    void offline()
    {
        ChatFixture f;
        auto offline = f.makeRepository(false);
        QVERIFY(await(offline->getConversations()).isEmpty());
        QVERIFY(await(offline->getGroups()).isEmpty());
        QVERIFY(f.server.requests().isEmpty());
        await(f.storage->saveConversations({conversationRow(1, "old", at(10)), conversationRow(2, "new", at(20), 0, true)}));
        QCOMPARE(await(offline->getConversations()).first().id, 2);
        f.database->close();
        QVERIFY(await(offline->getConversations()).isEmpty());
    }

    // The cache may know a newer last message than the service's list.
    void localPreviewMerge_data()
    {
        // An empty preview in a row means that the fetched row is expected to win.
        QTest::addColumn<std::optional<QDateTime>>("cachedAt");
        QTest::addColumn<QString>("preview");
        QTest::newRow("cached strictly newer") << std::optional<QDateTime>(QDateTime::currentDateTimeUtc().addDays(1)) << "from the inbox";
        QTest::newRow("cached older") << std::optional<QDateTime>(at(0)) << "";
        // A cached row without a time cannot be shown to be newer, so it loses like an older one.
        QTest::newRow("cached without time") << std::optional<QDateTime>() << "";
    }
    void localPreviewMerge()
    {
        QFETCH(std::optional<QDateTime>, cachedAt);
        QFETCH(QString, preview);
        ChatFixture f;
        // The text is one the service does not have, so finding it in the result shows that the
        // cached side was taken.
        ConversationSummary cached = conversationRow(11, "from the inbox", cachedAt);
        cached.lastMessageFromMe = true;
        cached.lastMessageOutgoingStatus = QStringLiteral("sent");
        await(f.storage->saveConversations({cached}));
        const ConversationSummary row = *find(await(f.repository->getConversations()), 11);
        if (preview.isEmpty()) {
            QVERIFY(row.lastMessagePreview != QStringLiteral("from the inbox"));
        } else {
            QCOMPARE(*row.lastMessagePreview, preview);
            // Preview, sender, status and time describe one message and have to be taken over
            // together; a mix would show one message's text with another's state.
            QVERIFY(row.lastMessageFromMe);
            QCOMPARE(row.lastMessageOutgoingStatus, std::optional<QString>(QStringLiteral("sent")));
            // Compared in whole seconds, so a lost fraction does not matter.
            QCOMPARE(row.lastMessageAt->toSecsSinceEpoch(), cachedAt->toSecsSinceEpoch());
        }
        // Only the last message may come from the cache. The peer's name is the service's in each
        // case, not the cached "Peer 11".
        QCOMPARE(row.otherUser.name, f.server.world().userById(2)->name);
    }

    void equalTimesKeepTheFetchedPreview()
    {
        ChatFixture f;
        // A first load supplies the exact time for the cached row, so that neither side is newer.
        // The tie goes to the service.
        const ConversationSummary fetched = *find(await(f.repository->getConversations()), 11);
        await(f.storage->saveConversations({conversationRow(11, "local", fetched.lastMessageAt)}));
        QCOMPARE(find(await(f.repository->getConversations()), 11)->lastMessagePreview, fetched.lastMessagePreview);
    }

    // Messages that arrive while the program is closed count, even after a read on this device.
    void messagesWhileClosedAfterAReadHereCount()
    {
        ChatFixture f;
        await(f.repository->getConversations());
        // The read is reported to the service and also noted locally, so both sides start from 0
        // unread.
        await(f.repository->markConversationAsRead(11));
        await(f.repository->markAsReadLocally(ChatRef::conversation(11)));
        QCOMPARE(find(await(f.repository->getConversations()), 11)->unreadCount, 0);

        // Five messages from user 2, dated 60 s after the local read. The local read must not hide
        // them, so the service's count of 5 is shown as it is.
        f.chats().addMessagesFrom(StandChatWorld::Kind::Conversation, 11, 2, 5, f.sandbox.clock().now().addSecs(60));
        QCOMPARE(find(await(f.repository->getConversations()), 11)->unreadCount, 5);
    }

    // A chat read here shows 0 while the service still counts it, until a later message.
    void aChatReadHereStaysReadUntilALaterMessage()
    {
        ChatFixture f;
        await(f.repository->getConversations());
        await(f.repository->markAsReadLocally(ChatRef::conversation(11)));
        // Puts one second of virtual time between the local read and the next load.
        f.sandbox.clock().advance(1000);
        // The service has not heard of the read yet.
        f.chats().chat(StandChatWorld::Kind::Conversation, 11)->state[1].lastReadId = 237;
        // The service's read position was put back to 237, so the 0 can come only from the read
        // noted on this device.
        QCOMPARE(find(await(f.repository->getConversations()), 11)->unreadCount, 0);

        f.chats().addMessagesFrom(StandChatWorld::Kind::Conversation, 11, 2, 1, f.sandbox.clock().now().addSecs(5));
        // Once a message is later than the local read, the service's count is shown again. It
        // starts from 237, so it need not be exactly 1.
        QVERIFY(find(await(f.repository->getConversations()), 11)->unreadCount > 0);
    }

    // A list asked for under one account and answered after a switch reaches neither the new
    // account's cache nor its caller.
    void aListAnsweredAfterASwitchIsDropped_data()
    {
        QTest::addColumn<bool>("groups");
        QTest::newRow("conversations") << false;
        QTest::newRow("groups") << true;
    }
    void aListAnsweredAfterASwitchIsDropped()
    {
        QFETCH(bool, groups);
        ChatFixture f;
        const QString path = groups ? QStringLiteral("/api/v1/groups") : QStringLiteral("/api/v1/conversations");
        // Holding the answer back leaves time for signIn(2) to run while the request is open,
        // which is the moment under test.
        f.server.delay(kGet, path, 300);
        QObject::connect(&f.server, &StandServer::requestRecorded, &f.server, [&f](const StandRequest &) { f.signIn(2); },
                         Qt::SingleShotConnection);
        const QString failure = groups ? failureTextOf(f.repository->getGroups()) : failureTextOf(f.repository->getConversations());
        QCOMPARE(failure, QStringLiteral("The signed-in account changed"));
        // Both lists are checked in each case, and after the switch, so they show the cache of the
        // account now signed in.
        QVERIFY(await(f.storage->loadConversations()).isEmpty());
        QVERIFY(await(f.storage->loadGroups()).isEmpty());
    }

    void archived()
    {
        ChatFixture f;
        const QList<ConversationSummary> rows = await(f.repository->getArchivedConversations());
        QCOMPARE(rows.size(), 1);
        QVERIFY(rows.first().archivedAt);
        QVERIFY(await(f.storage->loadConversations()).isEmpty()); // never cached

        // A 401 gives an empty list, as it does for the main list with an unreadable cache.
        // Another failure, such as the 503 below, reaches the caller as an error.
        f.server.failWith(kGet, "/api/v1/conversations/archived", 401);
        QVERIFY(await(f.repository->getArchivedConversations()).isEmpty());
        f.server.failWith(kGet, "/api/v1/conversations/archived", 503, QJsonObject{{"message", "down"}});
        QCOMPARE(failureTextOf(f.repository->getArchivedConversations()), QStringLiteral("Failed to load archived conversations (HTTP 503): down"));
    }

    void oneConversation()
    {
        ChatFixture f;
        QCOMPARE(await(f.repository->getConversation(11)).otherUser.id, 2);
        // No conversation has id 999. Only the start of the text is compared, so the service's own
        // wording may change.
        QVERIFY(failureTextOf(f.repository->getConversation(999)).startsWith(QStringLiteral("Failed to load conversation: ")));
    }

    void cacheGroupToDatabase_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<int>("count");
        QTest::newRow("a new group") << qint64(77) << 7;
        QTest::newRow("a cached group") << qint64(31) << 6;
    }
    void cacheGroupToDatabase()
    {
        QFETCH(qint64, id);
        QFETCH(int, count);
        ChatFixture f;
        // Caches the six groups first. Id 77 is not among them and makes seven; id 31 is, so its
        // row is replaced and the count stays at six.
        await(f.repository->getGroups());
        GroupSummary g;
        g.id = id;
        g.name = QStringLiteral("Fresh");
        await(f.repository->cacheGroupToDatabase(g));
        const QList<GroupSummary> cached = await(f.storage->loadGroups());
        QCOMPARE(cached.size(), count);
        // The count alone would not show a write that was ignored for group 31, so the new name is
        // looked for as well, and it must occur exactly once.
        QCOMPARE(std::count_if(cached.begin(), cached.end(), [](const GroupSummary &c) { return c.name == u"Fresh"; }), 1);
    }
};

CORVESSA_TEST(ChatListsTest)

#include "tst_chat_lists.moc"

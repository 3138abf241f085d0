#include "chat_fixture.h"
#include "core/models/conversation_summary.h"
#include "core/models/group_summary.h"
#include "core/models/message.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QTest>

namespace {

QJsonObject getJson(ChatFixture &f, const QString &path, const QueryParameters &query = {})
{
    return await(f.api->get(path, query)).data.toObject();
}

int statusOf(ChatFixture &f, const QString &path)
{
    try {
        await(f.api->get(path));
        return 200;
    } catch (const ApiException &e) {
        return e.status().value_or(0);
    }
}

QList<qint64> idsOf(const QJsonArray &rows)
{
    QList<qint64> ids;
    for (const QJsonValue &row : rows)
        ids.append(row.toObject().value("id").toInteger());
    return ids;
}

} // namespace

// The stand-in's chat world: per user, in the service's shapes, members only.
class StandChatsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void seededListsAreRealisticAndReadable()
    {
        ChatFixture f;
        const QJsonArray conversations = getJson(f, "/conversations").value("data").toArray();
        const QJsonArray archived = getJson(f, "/conversations/archived").value("data").toArray();
        QCOMPARE(conversations.size() + archived.size(), 12);
        QCOMPARE(archived.size(), 1);
        int pinned = 0, muted = 0, labelled = 0, unread = 0, media = 0;
        for (const QJsonValue &row : conversations) {
            const ConversationSummary c = ConversationSummary::fromJson(row.toObject(), StorageUrlResolver());
            pinned += c.isPinned;
            muted += c.isMuted;
            labelled += !c.labelIds.isEmpty();
            unread += c.unreadCount > 0;
            QVERIFY(c.lastMessageAt);
            QVERIFY(c.otherUser.name != u"Unknown");
        }
        QVERIFY(pinned >= 2 && muted >= 1 && labelled >= 2 && unread >= 2);

        const QJsonArray groups = getJson(f, "/groups").value("data").toArray();
        QCOMPARE(groups.size(), 6);
        int channels = 0;
        for (const QJsonValue &row : groups)
            channels += GroupSummary::fromJson(row.toObject()).type == u"channel";
        QCOMPARE(channels, 2);

        const QJsonArray page = getJson(f, "/conversations/11/messages", {{"limit", "100"}}).value("data").toArray();
        for (const QJsonValue &m : page) {
            const Message message = Message::fromJson(m.toObject(), StorageUrlResolver());
            media += !message.attachments.isEmpty();
            QVERIFY(message.conversationId == 11);
        }
        QVERIFY(media > 5);
    }

    // Each user sees only their own chats; a group they are not in answers 403.
    void everyUserHasTheirOwnWorld()
    {
        ChatFixture f;
        const QList<qint64> first = idsOf(getJson(f, "/conversations").value("data").toArray());
        QVERIFY(first.contains(11));
        f.signIn(3);
        const QList<qint64> third = idsOf(getJson(f, "/conversations").value("data").toArray());
        QVERIFY(!third.contains(11));
        QCOMPARE(statusOf(f, "/conversations/11/messages"), 403);

        const qint64 secret = f.chats().createGroup(2, "Surprise party", "group", {}, {4}).id;
        QCOMPARE(statusOf(f, QStringLiteral("/groups/%1/messages").arg(secret)), 403);
        QCOMPARE(statusOf(f, "/groups/999/messages"), 404);
        f.signIn(2);
        QCOMPARE(statusOf(f, QStringLiteral("/groups/%1/messages").arg(secret)), 200);
    }

    void pages_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QueryParameters>("query");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("last");
        QTest::addColumn<bool>("hasMore");
        QTest::newRow("newest, default 50") << "/conversations/11/messages" << QueryParameters{{"recent", "1"}} << 191LL << 240LL << true;
        QTest::newRow("newest 100") << "/conversations/11/messages" << QueryParameters{{"limit", "100"}} << 141LL << 240LL << true;
        QTest::newRow("before an id") << "/conversations/11/messages" << QueryParameters{{"before", "31"}, {"limit", "50"}} << 1LL << 30LL << false;
        QTest::newRow("after an id") << "/conversations/11/messages" << QueryParameters{{"after_id", "200"}, {"limit", "100"}} << 201LL << 240LL << false;
        QTest::newRow("after an id, full") << "/conversations/11/messages" << QueryParameters{{"after_id", "100"}, {"limit", "100"}} << 101LL << 200LL << true;
        QTest::newRow("group newest") << "/groups/31/messages" << QueryParameters{{"limit", "100"}} << 21LL << 120LL << true;
        QTest::newRow("group after id") << "/groups/31/messages" << QueryParameters{{"after_id", "110"}} << 111LL << 120LL << false;
    }
    void pages()
    {
        QFETCH(QString, path);
        QFETCH(QueryParameters, query);
        QFETCH(qint64, first);
        QFETCH(qint64, last);
        QFETCH(bool, hasMore);
        ChatFixture f;
        const QJsonObject body = getJson(f, path, query);
        const QList<qint64> ids = idsOf(body.value("data").toArray());
        QCOMPARE(ids.first(), first);
        QCOMPARE(ids.last(), last);
        QVERIFY(std::is_sorted(ids.begin(), ids.end()));
        QCOMPARE(body.value("meta").toObject().value("has_more").toBool(), hasMore);
    }

    // A group page before a time: strictly older messages, oldest first.
    void groupPageBeforeATime()
    {
        ChatFixture f;
        const StandChatWorld::Chat *group = f.chats().chat(StandChatWorld::Kind::Group, 31);
        const QDateTime cut = group->messages.at(59).createdAt; // message 60
        const QJsonObject body = getJson(f, "/groups/31/messages", {{"before", cut.toString(Qt::ISODateWithMs)}, {"limit", "50"}});
        const QList<qint64> ids = idsOf(body.value("data").toArray());
        QCOMPARE(ids.first(), 10);
        QCOMPARE(ids.last(), 59);
        QVERIFY(body.value("meta").toObject().value("has_more").toBool());
    }

    // Another user's messages arrive in the world without any push, and count as unread.
    void helperAddsAnotherUsersMessages()
    {
        ChatFixture f;
        auto unreadOf11 = [&f] {
            for (const QJsonValue &row : getJson(f, "/conversations").value("data").toArray())
                if (row.toObject().value("id").toInteger() == 11)
                    return row.toObject().value("unread_count").toInteger();
            return qint64(-1);
        };
        const qint64 before = unreadOf11();
        const QList<qint64> ids = f.chats().addMessagesFrom(StandChatWorld::Kind::Conversation, 11, 2, 3);
        QCOMPARE(ids.size(), 3);
        QCOMPARE(ids.last(), ids.first() + 2);
        QCOMPARE(unreadOf11(), before + 3);
    }

    void moreSeededChatsOnRequest()
    {
        ChatFixture f;
        f.server.world().setSeedChats(3);
        const int shown = int(getJson(f, "/conversations").value("data").toArray().size());
        QCOMPARE(shown + int(getJson(f, "/conversations/archived").value("data").toArray().size()), 15);
    }
};

CORVESSA_TEST(StandChatsTest)

#include "tst_stand_chats.moc"

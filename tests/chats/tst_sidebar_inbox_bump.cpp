#include "chat_fixture.h"
#include "core/session/account_scope.h"
#include "data/chat_session.h"
#include "data/session_unread_total.h"
#include "data/chats/chat_feed.h"
#include "data/chats/chat_list_order.h"
#include "data/chats/chat_list_source.h"
#include "data/chats/chat_providers.h"
#include "data/chats/sidebar_inbox_bump.h"
#include "test_registry.h"

#include <QTest>

namespace {

const QDateTime kNoon(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

MessageAttachment attachment(QString mime, QString name = {}, bool voiceNote = false)
{
    MessageAttachment a;
    a.mimeType = std::move(mime);
    if (!name.isEmpty())
        a.originalName = std::move(name);
    a.isVoicenote = voiceNote;
    return a;
}

Message message(QString body, QList<MessageAttachment> attachments = {})
{
    Message m;
    m.body = std::move(body);
    m.attachments = std::move(attachments);
    m.createdAt = ChatDateTime(kNoon);
    return m;
}

ConversationSummary conversation(qint64 id, int minutesAgo, qint64 unread = 0)
{
    ConversationSummary c;
    c.id = id;
    c.lastMessageAt = kNoon.addSecs(-60 * minutesAgo);
    c.lastMessagePreview = QStringLiteral("fetched %1").arg(id);
    c.lastMessageOutgoingStatus = QStringLiteral("read");
    c.unreadCount = unread;
    return c;
}

GroupSummary group(qint64 id, int minutesAgo, qint64 unread = 0, QString type = QStringLiteral("group"))
{
    GroupSummary g;
    g.id = id;
    g.name = QStringLiteral("Group %1").arg(id);
    g.lastMessageAt = kNoon.addSecs(-60 * minutesAgo);
    g.unreadCount = unread;
    g.type = std::move(type);
    return g;
}

// Both fetched lists settled, so that no request is left running when the test ends.
void settle(ChatProvidersFixture &f)
{
    await(f.container.read(optimizedConversationsProvider).result());
    await(f.container.read(optimizedGroupsProvider).result());
}

// Where the newest unpinned row goes: after the pinned ones.
int pinnedCount(const auto &rows)
{
    return int(std::count_if(rows.begin(), rows.end(), [](const auto &row) { return row.isPinned; }));
}

} // namespace

Q_DECLARE_METATYPE(std::optional<QString>)

// The sidebar's optimistic overlay: previews, ticks, merging and the unread total, then the
// providers over the stand-in's lists.
class SidebarInboxBumpTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void previewOfAMessage_data()
    {
        QTest::addColumn<Message>("message");
        QTest::addColumn<QString>("preview");
        const QString x120(120, u'x');
        QTest::newRow("120 units stay whole") << message(x120) << x120;
        QTest::newRow("121 units are cut to 117 and dots") << message(x120 + u'y') << QString(117, u'x') + QStringLiteral("...");
        QTest::newRow("an emoji across the cut is not split")
            << message(QString(116, u'x') + QStringLiteral("😀yyyy")) << QString(116, u'x') + QStringLiteral("...");
        QTest::newRow("trimmed") << message(QStringLiteral("  hi \n")) << QStringLiteral("hi");
        QTest::newRow("white space only") << message(QStringLiteral("   ")) << QStringLiteral("New message");
        QTest::newRow("empty body, one image") << message({}, {attachment("image/png")}) << QStringLiteral("📷 Photo");
        QTest::newRow("two images and a voice note")
            << message({}, {attachment("image/png"), attachment("image/jpeg"), attachment("audio/m4a", {}, true)})
            << QStringLiteral("📎 3 attachments");
        QTest::newRow("three documents") << message({}, {attachment("application/pdf"), attachment("application/pdf"), attachment("application/pdf")})
                                         << QStringLiteral("📎 Attachment");
        QTest::newRow("two voice notes") << message({}, {attachment({}, {}, true), attachment({}, {}, true)}) << QStringLiteral("🎤 Voice message");
        QTest::newRow("capital .MP4 with an octet-stream type") << message({}, {attachment("application/octet-stream", "CLIP.MP4")})
                                                                 << QStringLiteral("🎬 Video");
        QTest::newRow("three photos") << message({}, {attachment("image/png"), attachment({}, "a.HEIF"), attachment({}, "b.webp")})
                                      << QStringLiteral("📷 3 photos");
        QTest::newRow("two videos") << message({}, {attachment("video/mp4"), attachment({}, "x.mkv")}) << QStringLiteral("🎬 2 videos");
    }
    void previewOfAMessage()
    {
        QFETCH(Message, message);
        QFETCH(QString, preview);
        QCOMPARE(SidebarInbox::previewFromMessage(message), preview);
    }

    void outgoingStatus_data()
    {
        QTest::addColumn<bool>("fromMe");
        QTest::addColumn<std::optional<QString>>("status");
        QTest::addColumn<bool>("delivered");
        QTest::addColumn<bool>("read");
        QTest::addColumn<std::optional<QString>>("expected");
        const std::optional<QString> none;
        QTest::newRow("someone else's") << false << std::optional<QString>("read") << false << false << none;
        QTest::newRow("queued") << true << std::optional<QString>("queued") << false << false << std::optional<QString>("sending");
        QTest::newRow("sending") << true << std::optional<QString>("sending") << false << false << std::optional<QString>("sending");
        QTest::newRow("failed kept") << true << std::optional<QString>("failed") << true << true << std::optional<QString>("failed");
        QTest::newRow("unknown word, delivered time") << true << std::optional<QString>("pending") << true << false
                                                      << std::optional<QString>("delivered");
        QTest::newRow("no status, read time") << true << none << true << true << std::optional<QString>("read");
        QTest::newRow("no status, no times") << true << none << false << false << std::optional<QString>("sent");
    }
    void outgoingStatus()
    {
        QFETCH(bool, fromMe);
        QFETCH(std::optional<QString>, status);
        QFETCH(bool, delivered);
        QFETCH(bool, read);
        QFETCH(std::optional<QString>, expected);
        Message m = message(QStringLiteral("hi"));
        m.sendState = sendStateFromText(status);
        if (delivered)
            m.deliveredAt = ChatDateTime(kNoon);
        if (read)
            m.readAt = ChatDateTime(kNoon);
        QCOMPARE(SidebarInbox::outgoingStatusFromMessage(m, fromMe), expected);
    }

    void newestNonSystemMessage()
    {
        auto at = [](qint64 id, int minute, bool system) {
            Message m = message(QStringLiteral("m%1").arg(id));
            m.id = id;
            m.createdAt = ChatDateTime(kNoon.addSecs(60 * minute));
            m.isSystem = system;
            return m;
        };
        QCOMPARE(SidebarInbox::newestNonSystemMessage({at(1, 1, false), at(2, 5, true), at(3, 3, false), at(4, 3, false)})->id, 3);
        QVERIFY(!SidebarInbox::newestNonSystemMessage({at(1, 1, true), at(2, 2, true)}));
        QVERIFY(!SidebarInbox::newestNonSystemMessage({}));
    }

    void unreadTotal()
    {
        QList<ConversationSummary> conversations{conversation(1, 1, 3), conversation(2, 2, 4), conversation(3, 3, -2), conversation(4, 4, 1)};
        conversations[1].archivedAt = kNoon;
        conversations[3].isMuted = true;
        const QList<GroupSummary> groups{group(31, 1, 5), group(32, 1, 7, QStringLiteral("channel")), group(33, 1, 2, QStringLiteral("Channel"))};
        QCOMPARE(SidebarInbox::computeUnreadTotal(conversations, groups), 3 + 1 + 5 + 2);
    }

    // The sidebar's lists of user 1 over the stand-in: a message sent here moves its row at once,
    // and the cache keeps it.
    void aBumpShowsAtOnceAndMovesTheCachedRow()
    {
        ChatProvidersFixture f;
        ChatListSource &lists = f.container.read(chatListSourceProvider);
        settle(f);
        QTRY_VERIFY(lists.conversations().hasValue());
        const qint64 last = lists.conversations().data->last().id;
        QVERIFY(!lists.conversations().data->last().isPinned);
        const int top = pinnedCount(*lists.conversations().data);
        Message sent = message(QStringLiteral("from here"));
        sent.createdAt = ChatDateTime(QDateTime::currentDateTimeUtc().addSecs(60));
        sent.sendState = SendState::Sending;
        Q_EMIT f.container.read(chatFeedProvider).sent(ChatRef::conversation(last), sent, true);
        QTRY_COMPARE(lists.conversations().data->at(top).id, last);
        QCOMPARE(lists.conversations().data->at(top).lastMessageOutgoingStatus, QStringLiteral("sending"));
        const QList<ConversationSummary> cached = await(f.storage->loadConversations());
        const auto row = std::find_if(cached.begin(), cached.end(), [last](const ConversationSummary &c) { return c.id == last; });
        QVERIFY(row != cached.end());
        QCOMPARE(row->lastMessagePreview, QStringLiteral("from here"));
    }

    void theTotalFollowsReadsAndWaitsForBothLists()
    {
        ChatProvidersFixture f;
        f.server.delay(QStringLiteral("GET"), QStringLiteral("/api/v1/groups"), 300);
        ChatListSource &lists = f.container.read(chatListSourceProvider);
        SidebarUnreadTotal total(lists);
        await(f.container.read(optimizedConversationsProvider).result());
        QVERIFY(lists.conversations().hasValue());
        QCOMPARE(total.value(), 0); // groups still loading
        await(f.container.read(optimizedGroupsProvider).result());
        QTRY_VERIFY(lists.groups().hasValue());
        const int loaded = total.value();
        const auto unread = std::find_if(lists.conversations().data->begin(), lists.conversations().data->end(),
                                         [](const ConversationSummary &c) { return c.unreadCount > 0 && !c.archivedAt; });
        QVERIFY(unread != lists.conversations().data->end());
        const qint64 count = unread->unreadCount;
        const qint64 id = unread->id;
        SidebarInbox::clearUnread(f.container.read(chatFeedProvider), ChatRef::conversation(id));
        QTRY_COMPARE(total.value(), loaded - int(count));
        const QList<ConversationSummary> cached = await(f.storage->loadConversations());
        QCOMPARE(std::find_if(cached.begin(), cached.end(), [id](const ConversationSummary &c) { return c.id == id; })->unreadCount, 0);
    }

    // Nothing of one account's chats is listed once it closed.
    void anAccountChangeEmptiesTheLists()
    {
        ChatProvidersFixture f;
        ChatListSource &lists = f.container.read(chatListSourceProvider);
        settle(f);
        QTRY_VERIFY(lists.conversations().hasValue() && !lists.conversations().data->isEmpty());
        await(f.container.read(accountScopeProvider).closeAccount(QString()));
        QVERIFY(!f.container.exists(chatSessionProvider));
        QVERIFY(!lists.conversations().hasValue());
        QVERIFY(!lists.groups().hasValue());
    }
};

// One chat's new standing placed into the sorted list gives the rows a whole sort gives, pinned
// rows included; a row placed among rows of equal standing goes first, as the newest news.
class ChatListPlacementTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void placingARowAgreesWithSortingTheList_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<int>("minutesAgo");
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<bool>("listed");
        QTest::newRow("to the top") << qint64(9) << 0 << false << true;
        QTest::newRow("stays where it is") << qint64(1) << 1 << false << true;
        QTest::newRow("a few places up") << qint64(6) << 25 << false << true;
        QTest::newRow("down") << qint64(3) << 200 << false << true;
        QTest::newRow("to the bottom") << qint64(2) << 9999 << false << true;
        QTest::newRow("beside an equal row") << qint64(8) << 30 << false << true;
        QTest::newRow("pinned") << qint64(7) << 300 << true << true;
        QTest::newRow("a new chat") << qint64(42) << 45 << false << true;
        QTest::newRow("archived away") << qint64(4) << 0 << false << false;
        QTest::newRow("never listed") << qint64(43) << 0 << false << false;
    }
    void placingARowAgreesWithSortingTheList()
    {
        QFETCH(qint64, id);
        QFETCH(int, minutesAgo);
        QFETCH(bool, pinned);
        QFETCH(bool, listed);
        QList<ConversationSummary> rows;
        for (qint64 i = 1; i <= 10; ++i)
            rows.append(conversation(i, i == 5 ? 30 : static_cast<int>(10 * i)));
        rows[9].isPinned = true;
        sortChatList(rows);
        ConversationSummary moved = conversation(id, minutesAgo);
        moved.isPinned = pinned;

        QList<ConversationSummary> sorted = rows;
        sorted.removeIf([id](const ConversationSummary &c) { return c.id == id; });
        if (listed)
            sorted.prepend(moved);
        sortChatList(sorted);
        placeInChatList(rows, moved, listed);

        const auto ids = [](const QList<ConversationSummary> &list) {
            QList<qint64> out;
            for (const ConversationSummary &c : list)
                out.append(c.id);
            return out;
        };
        QCOMPARE(ids(rows), ids(sorted));
        QCOMPARE(rows, sorted);
    }
};

CORVESSA_TEST(SidebarInboxBumpTest)
CORVESSA_TEST(ChatListPlacementTest)
#include "tst_sidebar_inbox_bump.moc"

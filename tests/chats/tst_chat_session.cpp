#include "core/async/launch.h"
#include "core/database/app_database.h"
#include "data/chat_session.h"
#include "data/chats/chat_feed.h"
#include "data/chats/chat_list_source.h"
#include "data/chats/chat_live_channel.h"
#include "features/chats/ui/chat_list_model.h"
#include "live_chat_fixture.h"
#include "stand_chat_pushes.h"
#include "stand_peer_actions.h"
#include "test_registry.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

// User 1 signed in with the sidebar's model over the program's list source, the inbox listening.
struct SessionFixture : LiveChatFixture {
    SessionFixture() : lists(container.read(chatListSourceProvider)), model(sandbox.clock()), tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest)
    {
        feedFromSource(model, lists);
        QTRY_VERIFY(lists.conversations().hasValue() && lists.groups().hasValue());
        listen();
    }
    ChatSession &session() { return container.read(chatSessionProvider); }
    [[nodiscard]] qsizetype reads() const
    {
        const QList<StandRequest> all = server.requests();
        return std::count_if(all.cbegin(), all.cend(), [](const StandRequest &r) { return r.method == kGet; });
    }
    [[nodiscard]] int firstUnpinned() const
    {
        int row = 0;
        while (row < model.rowCount() && model.row(row).pinned)
            ++row;
        return row;
    }
    // The lowest unpinned row of that kind: the chat a new message moves the furthest.
    [[nodiscard]] qint64 quietChat(bool group) const
    {
        for (int i = model.rowCount() - 1; i >= 0; --i)
            if (model.row(i).isGroup == group && !model.row(i).pinned)
                return model.row(i).id;
        return 0;
    }
    // A message of user 2 as the service pushes it to user 1's inbox.
    void push(bool group, qint64 chat, qint64 messageId, const QString &body, qint64 sender = 2)
    {
        QJsonObject message{{"id", messageId}, {"sender_id", sender}, {"body", body},
                            {"created_at", QDateTime::currentDateTimeUtc().addSecs(5).toString(Qt::ISODateWithMs)}};
        message.insert(group ? "group_id" : "conversation_id", chat);
        QJsonObject data{{"message", message}, {"sender", QJsonObject{{"id", sender}, {"name", "Ben Sample"}}}};
        data.insert(group ? "group_id" : "conversation_id", chat);
        realtime().push(QStringLiteral("private-user.1"), group ? QStringLiteral("UserInboxGroupMessage") : QStringLiteral("UserInboxMessage"), data);
    }
    [[nodiscard]] int deliveredReports(qint64 messageId) const
    {
        return int(requests(QStringLiteral("POST"), QStringLiteral("/messages/%1/delivered").arg(messageId)).size());
    }

    // Group 31, where user 2 is the peer.
    [[nodiscard]] StandChatWorld::Chat &group() { return *server.world().chats().chat(StandChatWorld::Kind::Group, kGroup); }
    // A new message in group 31, pushed to the inboxes as the service does.
    qint64 pushToGroup(qint64 sender, const QString &body)
    {
        StandChatWorld::Chat &chat = group();
        const StandChatWorld::Message &m = server.world().chats().addMessage(chat, sender, body);
        StandChatPushes::broadcastToInboxes(server, server.world().chats().messageJson(chat, m, userId), QStringLiteral("group_id"));
        return m.id;
    }

    static constexpr qint64 kGroup = 31;
    ChatListSource &lists;
    ChatListModel model;
    QAbstractItemModelTester tester;
};

const QString kOpenGroupChannel = QStringLiteral("private-group.31");

} // namespace

// The chat session against the stand-in: a pushed message reaches the cache in one transaction
// and the sidebar's row in one move, asking the service for nothing.
class ChatSessionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aPushedMessageMovesItsRowOnceWithOneWrite_data()
    {
        QTest::addColumn<bool>("group");
        QTest::newRow("conversation") << false;
        QTest::newRow("group") << true;
    }
    void aPushedMessageMovesItsRowOnceWithOneWrite()
    {
        QFETCH(bool, group);
        SessionFixture f;
        const qint64 chat = f.quietChat(group);
        QVERIFY(chat != 0);
        const int top = f.firstUnpinned();
        QVERIFY(*f.model.rowOfChat(group, chat) > top);
        const qint64 unread = f.model.row(*f.model.rowOfChat(group, chat)).unreadCount;
        QSignalSpy moves(&f.model, &QAbstractItemModel::rowsMoved);
        QSignalSpy resets(&f.model, &QAbstractItemModel::modelReset);
        QSignalSpy repaints(&f.model, &QAbstractItemModel::dataChanged);
        QSignalSpy stored(&f.session(), &ChatSession::stored);
        const quint64 transactions = f.database->committedTransactions();
        const qsizetype reads = f.reads();

        f.push(group, chat, 91001, QStringLiteral("moving up"));
        QTRY_COMPARE(f.model.rowOfChat(group, chat), std::optional<int>(top));
        // Written behind the frame that moved the row.
        QTRY_COMPARE(stored.size(), 1);
        QCOMPARE(f.database->committedTransactions(), transactions + 1);
        QCOMPARE(moves.size(), 1);
        QCOMPARE(resets.size(), 0);
        QCOMPARE(repaints.size(), 1); // the moved row only
        const ChatListRow &row = f.model.row(top);
        QCOMPARE(row.preview, QStringLiteral("moving up"));
        QCOMPARE(row.unreadCount, unread + 1);
        QCOMPARE(row.badgeText(), QString::number(unread + 1));
        QCOMPARE(f.reads(), reads);
        // The message is cached for when the chat opens.
        const QList<Message> cached = await(f.storage->loadLatestMessages(group ? ChatRef::group(chat) : ChatRef::conversation(chat), 1));
        QCOMPARE(cached.size(), 1);
        QCOMPARE(cached.first().id, 91001);
    }

    // A message of a chat no list holds yet adds its row at the top, without asking the service.
    void aMessageOfAnUnknownChatAddsItsRow()
    {
        SessionFixture f;
        const qsizetype reads = f.reads();
        const int rows = f.model.rowCount();
        f.push(false, 4242, 91002, QStringLiteral("first words"));
        QTRY_COMPARE(f.model.rowCount(), rows + 1);
        const int row = *f.model.rowOfChat(false, 4242);
        QCOMPARE(row, f.firstUnpinned());
        QCOMPARE(f.model.row(row).preview, QStringLiteral("first words"));
        QCOMPARE(f.model.row(row).unreadCount, 1);
        QCOMPARE(f.reads(), reads);
    }

    // The peer hears once that its message arrived, however often the service pushes it.
    void aPeersMessageIsReportedDeliveredOnce()
    {
        SessionFixture f;
        const qint64 unread = f.model.row(*f.model.rowOfChat(false, 11)).unreadCount;
        QSignalSpy stored(&f.session(), &ChatSession::stored);
        f.push(false, 11, 91003, QStringLiteral("once"));
        f.push(false, 11, 91003, QStringLiteral("once"));
        QTRY_COMPARE(stored.size(), 2);
        QTRY_COMPARE(f.deliveredReports(91003), 1);
        f.push(false, 11, 91003, QStringLiteral("once"));
        QTRY_COMPARE(stored.size(), 3);
        QCOMPARE(f.deliveredReports(91003), 1);
        QTRY_COMPARE(f.model.row(*f.model.rowOfChat(false, 11)).unreadCount, unread + 1);
    }

    // The peer reads the user's last message while the chat's channel is bound: the row's tick
    // turns to read in one repaint, and the cache keeps it, so the next start shows it too.
    void aReadReceiptShowsOnTheRowAndIsKept()
    {
        SessionFixture f;
        const std::optional<QJsonObject> own = StandPeerActions::say(f.server, 11, QStringLiteral("did you read it"), f.userId);
        QVERIFY(own);
        const qint64 id = own->value("id").toInteger();
        f.realtime().push(QStringLiteral("private-user.1"), QStringLiteral("UserInboxMessage"), QJsonObject{{"message", *own}, {"conversation_id", 11}});
        QTRY_COMPARE(f.model.row(*f.model.rowOfChat(false, 11)).outgoingStatus, QStringLiteral("sent"));
        ChatLiveChannel channel{StorageUrlResolver()};
        channel.bind(&f.container.read(pusherServiceProvider), ChatRef::conversation(11));
        channel.feedTo(&f.container.read(chatFeedProvider));
        QTRY_COMPARE(f.realtime().subscriberCount(QStringLiteral("private-conversation.11")), 1);
        QSignalSpy repaints(&f.model, &QAbstractItemModel::dataChanged);
        f.control(QStringLiteral("read 11"));
        QTRY_COMPARE(f.model.row(*f.model.rowOfChat(false, 11)).outgoingStatus, QStringLiteral("read"));
        QCOMPARE(repaints.size(), 1);
        // The next start lists the cached rows: the tick is there, and on the message.
        ChatSession restarted(*f.storage, f.userId, {});
        restarted.applyPage(await(f.storage->loadConversations()));
        QCOMPARE(restarted.chats().find(ChatRef::conversation(11))->lastMessageOutgoingStatus(), QStringLiteral("read"));
        const QList<Message> cached = await(f.storage->loadMessagesByIds(ChatRef::conversation(11), {id}));
        QCOMPARE(cached.size(), 1);
        QVERIFY(cached.first().readAt.has_value());
    }

    // An edit and a deletion on the chat's channel reach the cached message.
    void editsAndDeletionsReachTheCache()
    {
        SessionFixture f;
        const std::optional<QJsonObject> said = StandPeerActions::say(f.server, 11, QStringLiteral("first try"));
        QVERIFY(said);
        const qint64 id = said->value("id").toInteger();
        f.realtime().push(QStringLiteral("private-user.1"), QStringLiteral("UserInboxMessage"), QJsonObject{{"message", *said}, {"conversation_id", 11}});
        QTRY_COMPARE(f.model.row(*f.model.rowOfChat(false, 11)).preview, QStringLiteral("first try"));
        ChatLiveChannel channel{StorageUrlResolver()};
        channel.bind(&f.container.read(pusherServiceProvider), ChatRef::conversation(11));
        channel.feedTo(&f.container.read(chatFeedProvider));
        QTRY_COMPARE(f.realtime().subscriberCount(QStringLiteral("private-conversation.11")), 1);
        QSignalSpy changed(&f.session().changes(), &ChatChanges::messageChanged);
        const auto cached = [&f, id] { return await(f.storage->loadMessagesByIds(ChatRef::conversation(11), {id})).value(0); };
        f.realtime().push(QStringLiteral("private-conversation.11"), QStringLiteral("MessageEdited"), QJsonObject{{"id", id}, {"body", "second try"}});
        QTRY_COMPARE(cached().body, QStringLiteral("second try"));
        QTRY_COMPARE(f.model.row(*f.model.rowOfChat(false, 11)).preview, QStringLiteral("second try"));
        f.realtime().push(QStringLiteral("private-conversation.11"), QStringLiteral("MessageDeleted"),
                          QJsonObject{{"message_id", id}, {"deleted_for_everyone", true}});
        QTRY_VERIFY(cached().isDeleted);
        QTRY_COMPARE(changed.size(), 2);
        QVERIFY(changed.at(0).at(1).value<MessageChange::Flags>().testFlag(MessageChange::Edited));
        QVERIFY(changed.at(1).at(1).value<MessageChange::Flags>().testFlag(MessageChange::Deleted));
    }

    // A receipt or an edit for a message the session does not hold changes the cached copy only.
    void eventsOutsideTheWindowUpdateTheCacheOnly()
    {
        SessionFixture f;
        const std::optional<QJsonObject> own = StandPeerActions::say(f.server, 11, QStringLiteral("older"), 1);
        QVERIFY(own);
        Message message = Message::fromJson(*own, StorageUrlResolver());
        await(f.storage->upsertMessage(message));
        const ChatRef chat = ChatRef::conversation(11);
        const auto cached = [&f, chat, id = message.id] { return await(f.storage->loadMessagesByIds(chat, {id})).value(0); };
        QSignalSpy changed(&f.session().changes(), &ChatChanges::messageChanged);
        f.session().applyReceipt(chat, message.id, QStringLiteral("delivered"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs),
                                 std::nullopt);
        QTRY_VERIFY(cached().deliveredAt.has_value());
        f.session().applyEdit(chat, message.id, QStringLiteral("older, edited"), std::nullopt);
        QTRY_COMPARE(cached().body, QStringLiteral("older, edited"));
        QVERIFY(cached().deliveredAt.has_value());
        QVERIFY(f.session().messages().find(chat, message.id) == nullptr);
        // A screen that shows the message is told, and reads the cached copy.
        QTRY_VERIFY(!changed.isEmpty());
        MessageChange::Flags told;
        for (const QList<QVariant> &signal : std::as_const(changed)) {
            QCOMPARE(signal.at(0).value<MessageKey>().id, message.id);
            told |= signal.at(1).value<MessageChange::Flags>();
        }
        QCOMPARE(told, MessageChange::Receipt | MessageChange::Edited);
    }

    // A page of a chat's messages (an open chat hands over what it loaded) announces what is new
    // to the window or changed in it, nothing it holds already.
    void aPageAnnouncesOnlyWhatItChanges()
    {
        SessionFixture f;
        const ChatRef chat = ChatRef::conversation(11);
        Message first;
        first.id = 901;
        first.senderId = 2;
        first.body = QStringLiteral("one");
        Message second = first;
        second.id = 902;
        second.body = QStringLiteral("two");
        QSignalSpy added(&f.session().changes(), &ChatChanges::messagesAdded);
        QSignalSpy changed(&f.session().changes(), &ChatChanges::messageChanged);
        f.session().applyPage(chat, {first, second});
        f.session().changes().flush();
        QCOMPARE(added.size(), 1);
        QCOMPARE(added.first().at(1).value<QList<MessageKey>>().size(), 2);
        second.body = QStringLiteral("two, edited");
        f.session().applyPage(chat, {first, second});
        f.session().changes().flush();
        QCOMPARE(added.size(), 1);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).value<MessageKey>().id, 902);
        QCOMPARE(f.session().messages().find(chat, 902)->message.body, QStringLiteral("two, edited"));
    }

    // The peer typing shows on its chat's row until it lapses, three seconds after the last event.
    void typingShowsUntilItLapses()
    {
        SessionFixture f;
        f.lists.followActivity({11}, {});
        QTRY_COMPARE(f.realtime().subscriberCount(QStringLiteral("private-conversation.11")), 1);
        const auto typing = [&f] { return f.lists.activity().typingConversations.contains(11); };
        QSignalSpy changes(&f.lists, &ChatListSource::conversationChanged);
        f.realtime().push(QStringLiteral("private-conversation.11"), QStringLiteral("UserTyping"), QJsonObject{{"user_id", 2}, {"is_typing", true}});
        QTRY_VERIFY(typing());
        // The row hears the start before time moves on (both in one turn would be one change).
        QTRY_COMPARE(changes.size(), 1);
        f.sandbox.clock().advance(2'900);
        QVERIFY(typing());
        f.sandbox.clock().advance(200);
        QTRY_VERIFY(!typing());
        QTRY_VERIFY(changes.size() >= 2); // the sidebar hears both, to repaint the row
    }

    // What a member does to a message of the group the user has open reaches the session over
    // the group's channel: the message in the window and in the cache changes in one write, and
    // the row follows. Only the open group's channel is bound, and only while it is open.
    void aChangeInTheOpenGroupReachesTheSession_data()
    {
        QTest::addColumn<bool>("own");         // the user's message, else the peer's
        QTest::addColumn<QString>("command");  // what the peer does; %1 is the message's id
        QTest::addColumn<int>("change");       // the MessageChange announced
        QTest::addColumn<QString>("body");     // the message's text afterwards
        QTest::addColumn<QString>("preview");  // the row's text afterwards, when it follows the message
        QTest::addColumn<QString>("tick");     // the row's tick afterwards, when it has one
        QTest::newRow("the peer edits") << false << "edit group %1 second try" << int(MessageChange::Edited) << "second try" << "second try" << "";
        QTest::newRow("the peer deletes for everyone") << false << "unsend group %1" << int(MessageChange::Deleted) << "" << "This message was deleted" << "";
        QTest::newRow("the peer reads the user's message") << true << "read-group 31" << int(MessageChange::Receipt) << "first try" << ""
                                                           << "read";
    }
    void aChangeInTheOpenGroupReachesTheSession()
    {
        QFETCH(bool, own);
        QFETCH(QString, command);
        QFETCH(int, change);
        QFETCH(QString, body);
        QFETCH(QString, preview);
        QFETCH(QString, tick);
        SessionFixture f;
        const ChatRef group = ChatRef::group(SessionFixture::kGroup);
        QCOMPARE(f.realtime().subscriberCount(kOpenGroupChannel), 0);
        // The peer has read all before: only the new message is told read.
        for (const qint64 member : f.group().members)
            f.group().state[member].lastReadId = f.group().messages.last().id;
        const qint64 id = f.pushToGroup(own ? f.userId : 2, QStringLiteral("first try"));
        QTRY_VERIFY(f.session().messages().find(group, id));
        // What an open group's view binds: its channel, handing changes to the session.
        ChatLiveChannel open(f.container.read(storageUrlResolverProvider));
        launchGuarded(f.container.read(pusherServiceProvider).connect(), QStringLiteral("realtime connect"));
        open.bind(&f.container.read(pusherServiceProvider), group);
        open.feedTo(&f.container.read(chatFeedProvider));
        QTRY_COMPARE(f.realtime().subscriberCount(kOpenGroupChannel), 1);
        QSignalSpy changed(&f.session().changes(), &ChatChanges::messageChanged);
        QSignalSpy stored(&f.session(), &ChatSession::stored);
        const quint64 transactions = f.database->committedTransactions();

        f.control(command.arg(id));
        QTRY_COMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).value<MessageKey>().id, id);
        QVERIFY(changed.first().at(1).value<MessageChange::Flags>().testFlag(MessageChange::Flag(change)));
        // Written behind the repaint the change asked for.
        QTRY_COMPARE(stored.size(), 1);
        QCOMPARE(f.database->committedTransactions(), transactions + 1);
        const Message shown = f.session().messages().find(group, id)->message;
        const Message cached = await(f.storage->loadMessagesByIds(group, {id})).value(0);
        for (const Message &m : {shown, cached}) {
            QCOMPARE(m.body, body);
            QCOMPARE(m.isDeleted, change == int(MessageChange::Deleted));
            QCOMPARE(m.readAt.has_value(), !tick.isEmpty());
        }
        const ChatListRow &row = f.model.row(*f.model.rowOfChat(true, SessionFixture::kGroup));
        if (!preview.isEmpty())
            QCOMPARE(row.preview, preview);
        if (!tick.isEmpty())
            QCOMPARE(row.outgoingStatus, std::optional<QString>(tick));

        open.unbind();
        QTRY_COMPARE(f.realtime().subscriberCount(kOpenGroupChannel), 0);
    }

    // A member typing or recording in a group shows on the group's row until it lapses.
    void groupActivityShowsOnItsRowUntilItLapses_data()
    {
        QTest::addColumn<bool>("recording");
        QTest::addColumn<int>("lastsMs");
        QTest::newRow("typing") << false << 3'000;
        QTest::newRow("recording") << true << 6'000;
    }
    void groupActivityShowsOnItsRowUntilItLapses()
    {
        QFETCH(bool, recording);
        QFETCH(int, lastsMs);
        SessionFixture f;
        f.lists.followActivity({}, {SessionFixture::kGroup});
        QTRY_COMPARE_WITH_TIMEOUT(f.realtime().subscriberCount(kOpenGroupChannel), 1, kSettleMs);
        const auto shows = [&f, recording] {
            const ChatActivity activity = f.lists.activity();
            return (recording ? activity.recordingGroups : activity.typingGroups).contains(SessionFixture::kGroup);
        };
        QSignalSpy changes(&f.lists, &ChatListSource::groupChanged);
        StandChatPushes::pushGroupActivity(f.server, f.group(), 2, recording, true);
        QTRY_VERIFY_WITH_TIMEOUT(shows(), kSettleMs);
        QTRY_VERIFY(!changes.isEmpty()); // the sidebar hears it, to repaint the row
        const qsizetype heard = changes.size();
        // The lapse runs on the program's clock: however long the machine takes, nothing lapses
        // before virtual time moves, and it lapses the moment it has.
        f.sandbox.clock().advance(lastsMs - 100);
        QVERIFY(shows());
        f.sandbox.clock().advance(200);
        QVERIFY(!shows());
        QTRY_VERIFY(changes.size() > heard);
    }

    // An event bound for another account changes nothing.
    void anotherAccountsEventIsDropped()
    {
        SessionFixture f;
        QSignalSpy stored(&f.session(), &ChatSession::stored);
        const InboxEvent event = *InboxEvent::read(QJsonObject{
            {"message", QJsonObject{{"id", 91005}, {"conversation_id", 11}, {"sender_id", 2}, {"body", "not yours"}}}});
        f.session().applyInbox(event, 2);
        QCOMPARE(stored.size(), 0);
        QVERIFY(f.session().messages().find(ChatRef::conversation(11), 91005) == nullptr);
    }
};

CORVESSA_TEST(ChatSessionTest)

#include "tst_chat_session.moc"

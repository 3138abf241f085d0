#include "core/providers/core_providers.h"
#include "features/notifications/session_message_toasts.h"
#include "features/calls/incoming_call_handler.h"
#include "data/chats/chat_list_source.h"
#include "features/chats/ui/chat_list_model.h"
#include "features/notifications/notification_manager.h"
#include "features/notifications/notification_providers.h"
#include "live_chat_fixture.h"
#include "platform/notifications/fake_desktop_notifier.h"
#include "stand_peer_actions.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QTest>

namespace {

const QString kInbox = QStringLiteral("private-user.1");
const QString kEvent = QStringLiteral("UserInboxMessage");

// Conversation 11 is between users 1 and 2; the lists are loaded, so its row is cached.
struct InboxFixture : LiveChatFixture {
    InboxFixture() : lists(container.read(chatListSourceProvider)), events(&inbox(), &InboxRealtimeSync::inboxEvent)
    {
        QTRY_VERIFY(lists.conversations().hasValue() && lists.groups().hasValue());
        listen();
    }
    // A message of user 2 in conversation 11, as the service pushes it.
    QJsonObject payload(qint64 messageId, const QString &body = QStringLiteral("hello"))
    {
        return QJsonObject{{"message", QJsonObject{{"id", messageId}, {"conversation_id", 11}, {"sender_id", 2}, {"body", body},
                                                    {"created_at", QDateTime::currentDateTimeUtc().addSecs(5).toString(Qt::ISODateWithMs)}}},
                           {"sender", QJsonObject{{"id", 2}, {"name", "Ben Sample"}}},
                           {"conversation_id", 11}};
    }
    qint64 cachedUnread() { return cachedConversation(11).value_or(ConversationSummary{}).unreadCount; }
    // Inbox events handed on so far: the chat session has taken each by then.
    int handled() { return int(events.size()); }
    // The conversation's record as the sidebar lists it.
    ConversationSummary listed(qint64 id)
    {
        for (const ConversationSummary &c : *lists.conversations().data)
            if (c.id == id)
                return c;
        return {};
    }
    ChatListSource &lists;
    QSignalSpy events;
    QList<Message> cachedMessages() { return await(storage->loadMessages(ChatRef::conversation(11))); }
};

} // namespace

// The inbox sync against the stand-in: every message that reaches the user's channel is
// cached and moves its sidebar row, once.
class InboxRealtimeSyncTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aPeersMessageIsCachedAndMovesTheRow()
    {
        InboxFixture f;
        const qint64 before = f.cachedUnread();
        const int ticks = f.handled();
        f.control(QStringLiteral("say 11 are you there"));
        QTRY_COMPARE(f.cachedUnread(), before + 1);
        QCOMPARE(f.cachedConversation(11)->lastMessagePreview, QStringLiteral("are you there"));
        QTRY_COMPARE(f.handled(), ticks + 1);
        QTRY_COMPARE(f.lists.conversations().data->first().lastMessagePreview, QStringLiteral("are you there"));
        QCOMPARE(f.lists.conversations().data->first().id, 11);
        const QList<Message> cached = f.cachedMessages();
        QCOMPARE(cached.last().body, QStringLiteral("are you there"));
    }

    // The sidebar's model over the program's list source: a message pushed by the stand-in moves
    // its row up to the first unpinned place, in place (no reset), with the new preview.
    void aPushedMessageMovesItsRowUpLive()
    {
        InboxFixture f;
        ChatListSource &source = f.container.read(chatListSourceProvider);
        ChatListModel model(f.sandbox.clock());
        feedFromSource(model, source);
        QVERIFY(model.rowCount() > 0);
        int firstUnpinned = 0;
        while (model.row(firstUnpinned).pinned)
            ++firstUnpinned;
        // The oldest conversation of user 1 that is not pinned.
        qint64 quiet = 0;
        for (int i = model.rowCount() - 1; i >= 0 && quiet == 0; --i)
            if (!model.row(i).isGroup && !model.row(i).pinned)
                quiet = model.row(i).id;
        QVERIFY(*model.rowOfChat(false, quiet) > firstUnpinned);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        f.control(QStringLiteral("say %1 moving up").arg(quiet));
        QTRY_COMPARE(model.rowOfChat(false, quiet), std::optional<int>(firstUnpinned));
        QCOMPARE(model.row(firstUnpinned).preview, QStringLiteral("moving up"));
        QCOMPARE(resets.size(), 0);
    }

    // The chat session's new message is the one road to a toast: one toast.
    void aMessageRaisesExactlyOneToast()
    {
        InboxFixture f;
        f.container.read(sessionMessageToastsProvider);
        f.container.overrideWith(desktopNotifierProvider, [](ProviderContainer &) -> std::unique_ptr<DesktopNotifier> {
            return std::make_unique<FakeDesktopNotifier>();
        });
        NotificationManager &manager = f.container.read(notificationManagerProvider);
        await(manager.ensureReady());
        QVERIFY(manager.isStarted());
        auto &notifier = static_cast<FakeDesktopNotifier &>(f.container.read(desktopNotifierProvider));
        const int ticks = f.handled();
        f.control(QStringLiteral("say 11 ring ring"));
        QTRY_COMPARE(f.handled(), ticks + 1);
        QTRY_COMPARE(notifier.shown().size(), 1);
        realtimeFence(f.realtime());
        f.settled();
        QCOMPARE(notifier.shown().size(), 1);
    }

    // The open chat's messages are read as they come: its row and its cached count show none.
    void theSelectedChatGetsNoIncrement()
    {
        InboxFixture f;
        f.container.read(selectedConversationProvider).set(11);
        const int ticks = f.handled();
        f.realtime().push(kInbox, kEvent, f.payload(90001));
        QTRY_COMPARE(f.handled(), ticks + 1);
        QCOMPARE(f.cachedUnread(), 0);
        QTRY_COMPARE(f.listed(11).unreadCount, 0);
    }

    // The same message delivered twice raises the count once.
    void aRepeatedDeliveryCountsOnce()
    {
        InboxFixture f;
        const qint64 before = f.cachedUnread();
        const int ticks = f.handled();
        f.realtime().push(kInbox, kEvent, f.payload(90002));
        f.realtime().push(kInbox, kEvent, f.payload(90002));
        QTRY_COMPARE(f.handled(), ticks + 2);
        QCOMPARE(f.cachedUnread(), before + 1);
    }

    // A chat read here once shows later unread messages again.
    void aNewMessageAfterReadingCountsAgain()
    {
        InboxFixture f;
        await(f.lists.markRead(false, 11));
        QTRY_COMPARE(f.listed(11).unreadCount, 0);
        const int ticks = f.handled();
        f.realtime().push(kInbox, kEvent, f.payload(90003));
        QTRY_COMPARE(f.handled(), ticks + 1);
        QTRY_COMPARE(f.listed(11).unreadCount, 1);
        QCOMPARE(f.cachedUnread(), 1);
    }

    void ownMessagesMoveTheRowWithoutCounting()
    {
        InboxFixture f;
        const qint64 before = f.cachedUnread();
        QJsonObject own = f.payload(90004, QStringLiteral("from my phone"));
        own.insert("sender", QJsonObject{{"id", 1}});
        const int ticks = f.handled();
        f.realtime().push(kInbox, kEvent, own);
        QTRY_COMPARE(f.handled(), ticks + 1);
        QCOMPARE(f.cachedUnread(), before);
        QVERIFY(f.cachedConversation(11)->lastMessageFromMe);
        QTRY_COMPARE(f.listed(11).lastMessageOutgoingStatus, QStringLiteral("sent"));
        QVERIFY(f.listed(11).lastMessageFromMe);
    }

    // The peer learns once that each of its messages reached this device, with no chat open and
    // however often the message comes; the user's own messages and group messages are not
    // reported.
    void peerMessagesAreReportedDeliveredOnce()
    {
        InboxFixture f;
        const auto reports = [&f](qint64 id) { return f.requests(QStringLiteral("POST"), QStringLiteral("/messages/%1/delivered").arg(id)).size(); };
        const std::optional<QJsonObject> own = StandPeerActions::say(f.server, 11, QStringLiteral("from my phone"), 1);
        QVERIFY(own);
        f.control(QStringLiteral("say-group 31 hello all"));
        const qint64 groupMessage = f.chats().chat(StandChatWorld::Kind::Group, 31)->messages.last().id;
        const std::optional<QJsonObject> fromPeer = StandPeerActions::say(f.server, 11, QStringLiteral("are you there"));
        QVERIFY(fromPeer);
        const qint64 peerMessage = fromPeer->value("id").toInteger();
        f.realtime().push(kInbox, kEvent, QJsonObject{{"message", *fromPeer}, {"conversation_id", 11}});
        QTRY_COMPARE(reports(peerMessage), 1);
        // The events are handled in order: the ones before the peer's were handled already.
        const int ticks = f.handled();
        f.realtime().push(kInbox, kEvent, f.payload(90006));
        QTRY_COMPARE(f.handled(), ticks + 1);
        QTRY_COMPARE(reports(90006), 1);
        QCOMPARE(reports(peerMessage), 1);
        QCOMPARE(reports(own->value("id").toInteger()), 0);
        QCOMPARE(reports(groupMessage), 0);
    }

    // "message_id" alone names the message: later pulls continue after it.
    void aMessageIdAloneIsTheMessagesId()
    {
        InboxFixture f;
        QJsonObject bare{{"message_id", 90005}, {"conversation_id", 11}, {"sender_id", 2}, {"body", "bare"},
                         {"created_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}};
        const int ticks = f.handled();
        f.realtime().push(kInbox, kEvent, bare);
        QTRY_COMPARE(f.handled(), ticks + 1);
        QCOMPARE(f.cachedMessages().last().id, 90005);
        QCOMPARE(f.cachedMessages().last().body, QStringLiteral("bare"));
    }

    void joinableCallsReachTheCallHandler_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("handedOver");
        QTest::newRow("Ongoing") << "Ongoing" << true;
        QTest::newRow("calling") << "calling" << true;
        QTest::newRow("ended") << "ended" << false;
    }
    void joinableCallsReachTheCallHandler()
    {
        QFETCH(QString, status);
        QFETCH(bool, handedOver);
        InboxFixture f;
        QJsonObject call = f.payload(90006, QStringLiteral("call"));
        QJsonObject message = call.value("message").toObject();
        message.insert("call_data", QJsonObject{{"status", status}, {"session_id", 77}, {"type", "video"}});
        call.insert("message", message);
        const int ticks = f.handled();
        f.realtime().push(kInbox, kEvent, call);
        QTRY_COMPARE(f.handled(), ticks + 1); // the message is processed in full either way
        const auto &invite = f.container.read(incomingCallHandlerProvider).lastCallMessageInvite();
        QCOMPARE(invite.has_value(), handedOver);
        if (handedOver) {
            QCOMPARE(invite->value("session_id").toLongLong(), 77);
            QCOMPARE(invite->value("conversation_id").toLongLong(), 11);
            QCOMPARE(invite->value("caller").toMap().value("id").toLongLong(), 2);
        }
    }

    // After a switch from user 1 to user 2, an event on user 1's channel changes nothing.
    void anotherUsersChannelIsIgnored()
    {
        InboxFixture f;
        f.closeAccount();
        QVERIFY(!f.inbox().isListening());
        f.sandbox.prefs().setInt(SessionKeys::userId, 2);
        const int ticks = f.handled();
        f.realtime().push(kInbox, kEvent, f.payload(90007));
        realtimeFence(f.realtime());
        f.settled();
        QCOMPARE(f.handled(), ticks);
        const QList<Message> cached = f.cachedMessages();
        QVERIFY(std::none_of(cached.cbegin(), cached.cend(), [](const Message &m) { return m.id == 90007; }));
    }

    // After a sign-out and a sign-in the handler is bound again.
    void signingInAgainBindsAgain()
    {
        InboxFixture f;
        await(f.container.read(pusherServiceProvider).disconnect());
        f.closeAccount();
        QTRY_COMPARE(f.realtime().subscriberCount(kInbox), 0);
        await(f.container.read(pusherServiceProvider).resetReconnectPolicyAndConnect());
        f.listen();
        const int ticks = f.handled();
        f.realtime().push(kInbox, kEvent, f.payload(90008));
        QTRY_COMPARE(f.handled(), ticks + 1);
    }
};

CORVESSA_TEST(InboxRealtimeSyncTest)
#include "tst_inbox_realtime_sync.moc"

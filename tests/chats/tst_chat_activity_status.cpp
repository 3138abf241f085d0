/*
 * Checks when a chat's typing or recording flag goes on and off, using a test server and a virtual
 * clock. The tests that send events first register the chat and wait until the server counts one
 * subscriber on its private channel, because an event pushed earlier would reach nobody. Events
 * arrive asynchronously and are awaited with the QTRY macros, while expiry happens only as the
 * clock is advanced and can be checked at once. The parsing of flag values is tested on its own,
 * without a fixture.
 */
#include "data/chats/chat_activity_status.h"
#include "live_chat_fixture.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// The ids in these names are the ones the tests pass to subscribeToConversation and follow, so a
// name and its id have to change together.
const QString kConversationChannel = QStringLiteral("private-conversation.11");
const QString kGroupChannel = QStringLiteral("private-group.31");

// Builds the body of a typing event. Passing QJsonValue::Undefined leaves the is_typing key out
// altogether, which is not the same as sending false or null.
QJsonObject typing(qint64 user, const QJsonValue &flag)
{
    QJsonObject payload{{"user_id", user}};
    if (!flag.isUndefined())
        payload.insert("is_typing", flag);
    return payload;
}

} // namespace

// Typing and recording flags from the chats' private channels, with their fall-back timers on
// the virtual clock.
class ChatActivityStatusTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void flagValues_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("on");
        QTest::newRow("true") << QJsonValue(true) << true;
        QTest::newRow("1") << QJsonValue(1) << true;
        QTest::newRow("\"1\"") << QJsonValue("1") << true;
        QTest::newRow("false") << QJsonValue(false) << false;
        QTest::newRow("0") << QJsonValue(0) << false;
        QTest::newRow("\"0\"") << QJsonValue("0") << false;
        // Among strings only "1" is expected to count as on, so the word "true" is off although
        // the boolean true is on.
        QTest::newRow("\"true\"") << QJsonValue("true") << false;
        // QJsonObject::value gives Undefined for an absent key, so this row covers a payload that
        // has no flag at all.
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << false;
    }
    void flagValues()
    {
        QFETCH(QJsonValue, value);
        QFETCH(bool, on);
        QCOMPARE(ChatActivityStatusNotifier::flagIsOn(value), on);
    }

    // The peer types through the stand-in's command: on at once, off 3 s after the last "on".
    void typingFallsBackAfterThreeSeconds()
    {
        LiveChatFixture f;
        TypingStatusNotifier &holder = f.container.read(typingStatusProvider);
        holder.subscribeToConversation(11);
        QTRY_COMPARE(f.realtime().subscriberCount(kConversationChannel), 1);
        // Attached after the subscription is up, so the count starts at the first typing event.
        QSignalSpy changes(&holder, &StateCellBase::changed);
        f.control(QStringLiteral("type 11"));
        QTRY_VERIFY(holder.isActive(11));
        // Uses up 2 s of the first 3 s window. The second event has to restart the timer, which
        // moves the deadline from 3,000 ms to 5,000 ms.
        f.sandbox.clock().advance(2'000);
        f.control(QStringLiteral("type 11"));
        // The repeated "on" emits changed as well. Waiting for it makes sure the timer has been
        // restarted before the clock moves again.
        QTRY_COMPARE(changes.size(), 2);
        // This is 4,999 ms after the first event, well past its own deadline, so a timer that was
        // not restarted would already have cleared the flag.
        f.sandbox.clock().advance(2'999);
        QVERIFY(holder.isActive(11));
        f.sandbox.clock().advance(1);
        QVERIFY(!holder.isActive(11));
    }

    void recordingLastsSixSecondsAndOffEndsItAtOnce()
    {
        LiveChatFixture f;
        RecordingStatusNotifier &holder = f.container.read(recordingStatusProvider);
        holder.follow({11});
        QTRY_COMPARE(f.realtime().subscriberCount(kConversationChannel), 1);
        f.control(QStringLiteral("record 11"));
        QTRY_VERIFY(holder.isActive(11));
        // Stops one millisecond short of the fall-back, so what clears the flag below is the "off"
        // event and not the timer.
        f.sandbox.clock().advance(5'999);
        QVERIFY(holder.isActive(11));
        f.realtime().push(kConversationChannel, "UserRecording", QJsonObject{{"user_id", 2}, {"is_recording", false}});
        QTRY_VERIFY(!holder.isActive(11));
    }

    // Two events that must be ignored go first and one that counts goes last. The single change
    // then shows that the first two were dropped, and not merely that nothing had arrived yet.
    void eventsThatChangeNothing()
    {
        LiveChatFixture f;
        TypingStatusNotifier &holder = f.container.read(typingStatusProvider);
        holder.subscribeToConversation(11);
        holder.subscribeToConversation(11); // a repeat is one lookup, not a second registration
        QTRY_COMPARE(f.realtime().subscriberCount(kConversationChannel), 1);
        QSignalSpy changes(&holder, &StateCellBase::changed);
        f.realtime().push(kConversationChannel, "UserTyping", typing(1, true)); // the user's own echo
        f.realtime().push(kConversationChannel, "UserTyping", QJsonObject{{"is_typing", true}}); // nobody
        f.realtime().push(kConversationChannel, "UserTyping", typing(2, true));
        QTRY_COMPARE(changes.size(), 1);
        // The wait above ends as soon as the count is 1, so it is compared once more after the
        // fence to catch a change that comes later.
        realtimeFence(f.realtime());
        QCOMPARE(changes.size(), 1);
        QVERIFY(holder.isActive(11));
        // A chat never subscribed is not heard.
        QVERIFY(!holder.isSubscribed(12));
    }

    // User 2 turns the flag on with one event name and user 3 turns it off with the other, so the
    // state is kept per group, not per user or per event.
    void bothGroupTypingEventsSetOneFlag()
    {
        LiveChatFixture f;
        GroupTypingStatusNotifier &holder = f.container.read(groupTypingStatusProvider);
        holder.follow({31});
        QTRY_COMPARE(f.realtime().subscriberCount(kGroupChannel), 1);
        f.realtime().push(kGroupChannel, "GroupTyping", typing(2, true));
        QTRY_VERIFY(holder.isActive(31));
        f.realtime().push(kGroupChannel, "TypingInGroup", typing(3, false));
        QTRY_VERIFY(!holder.isActive(31));
    }

    // A chat no longer followed is released: the link leaves its channel, its standing flag goes
    // and its later events are not heard; the chats still followed keep theirs.
    void followingFewerChatsReleasesTheOthers()
    {
        LiveChatFixture f;
        TypingStatusNotifier &holder = f.container.read(typingStatusProvider);
        // User 1 has to be a member of this second conversation, or the channel could not be
        // joined.
        const qint64 other = f.chats().conversationBetween(1, 3).id;
        const QString otherChannel = QStringLiteral("private-conversation.%1").arg(other);
        holder.follow({11, other});
        QTRY_COMPARE(f.realtime().subscriberCount(kConversationChannel), 1);
        QTRY_COMPARE(f.realtime().subscriberCount(otherChannel), 1);
        f.realtime().push(otherChannel, "UserTyping", typing(3, true));
        QTRY_VERIFY(holder.isActive(other));

        // The list is the whole set to follow, not an addition: 11 is in it and stays, the other
        // chat is absent and is released.
        holder.follow({11});
        // Needs no wait because the flag is cleared within follow itself; leaving the channel
        // involves the server and is awaited.
        QVERIFY(!holder.isActive(other));
        QTRY_COMPARE(f.realtime().subscriberCount(otherChannel), 0);
        QCOMPARE(f.realtime().subscriberCount(kConversationChannel), 1);
        f.control(QStringLiteral("type 11"));
        QTRY_VERIFY(holder.isActive(11));

        // If the release had left the registration behind, this would count as a repeat and the
        // channel would stay at 0 subscribers.
        holder.follow({11, other});
        QTRY_COMPARE(f.realtime().subscriberCount(otherChannel), 1);
    }

    // Only members may listen to a chat's channel.
    void outsidersCannotJoinAChatChannel()
    {
        LiveChatFixture f;
        TypingStatusNotifier &holder = f.container.read(typingStatusProvider);
        // Conversation 11 is between users 1 and 2; the seeded conversations of user 3 start later.
        const qint64 notMine = f.chats().conversationBetween(2, 3).id;
        const QString channel = QStringLiteral("private-conversation.%1").arg(notMine);
        holder.subscribeToConversation(notMine);
        // The link asks the stand-in to sign the channel; once that answer is in, nothing waits.
        const auto asked = [&f, &channel] {
            // The channel name is looked for in the raw body, so a signing request for some other
            // channel does not count.
            const QList<StandRequest> auths = f.requests(QStringLiteral("POST"), QStringLiteral("/broadcasting/auth"));
            return std::any_of(auths.cbegin(), auths.cend(), [&channel](const StandRequest &r) { return r.body.contains(channel.toUtf8()); });
        };
        // A count of 0 is also what the server shows before any attempt. Only after the signing
        // request was seen and the link has settled does the last check mean that the join was
        // refused.
        QTRY_VERIFY_WITH_TIMEOUT(asked(), kSettleMs);
        QTRY_VERIFY_WITH_TIMEOUT(f.container.read(pusherServiceProvider).isSettled(), kSettleMs);
        f.settled();
        QCOMPARE(f.realtime().subscriberCount(channel), 0);
    }

    // An account change drops the registrations; the next list load subscribes again.
    void anAccountChangeLetsChatsSubscribeAgain()
    {
        LiveChatFixture f;
        TypingStatusNotifier &holder = f.container.read(typingStatusProvider);
        holder.subscribeToConversation(11);
        QTRY_COMPARE(f.realtime().subscriberCount(kConversationChannel), 1);
        f.control(QStringLiteral("type 11"));
        QTRY_VERIFY(holder.isActive(11));
        await(f.container.read(pusherServiceProvider).disconnect());
        f.closeAccount();
        // The typing event above gave value() an entry to lose, so both the registration and the
        // flag are seen to go.
        QVERIFY(!holder.isSubscribed(11));
        QVERIFY(holder.value().isEmpty());
        // Connecting again does not restore the chat by itself, since its registration is gone;
        // the call after it has to register anew.
        await(f.container.read(pusherServiceProvider).resetReconnectPolicyAndConnect());
        holder.subscribeToConversation(11);
        QTRY_COMPARE(f.realtime().subscriberCount(kConversationChannel), 1);
        f.control(QStringLiteral("type 11"));
        QTRY_VERIFY(holder.isActive(11));
    }
};

// Q_OBJECT is used inside a .cpp file, so the moc output has to be included after the class.
CORVESSA_TEST(ChatActivityStatusTest)
#include "tst_chat_activity_status.moc"

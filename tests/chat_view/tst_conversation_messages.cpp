/*
 * Runs the list edits of ConversationMessageList on plain QList<Message> values, with no view,
 * network or running clock. Each test builds a list with message(), hands it to one of the
 * functions to be changed in place, then compares the entries that remain. The main concern is
 * identity: an own message starts under a local id, comes back under the service's id, and must
 * still be one entry. The other tests cover time order, receipts, edits and deletion, where a
 * returned bool tells whether the id was found.
 */
#include "data/chats/conversation_message_list.h"
#include "test_registry.h"

#include <QTest>

#include <algorithm>

namespace {

// The id handed to applyIncoming as the own user. A message with this sender may be the service's
// copy of an entry already in the list; one from kPeer is purely incoming.
constexpr qint64 kMe = 1;
constexpr qint64 kPeer = 2;
// Fixed in UTC so that the offsets in seconds can be compared with the "Z" times in the receipt
// and edit tests: 13:00:00Z is kNow plus 3600.
const QDateTime kNow(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC);

// The defaults describe a plain copy from the service: sent, and without a client id. Own entries
// that are not yet confirmed have to pass both a client id and a status.
Message message(qint64 id, qint64 sender, int secs, QString body, std::optional<QString> clientId = std::nullopt,
                std::optional<QString> status = QStringLiteral("sent"))
{
    Message m;
    m.id = id;
    m.conversationId = 12;
    m.senderId = sender;
    m.body = std::move(body);
    m.createdAt = ChatDateTime(kNow.addSecs(secs));
    m.clientId = std::move(clientId);
    // The state goes through the same text conversion as a status word, so rows can name states as
    // text, such as "queued" or "failed".
    m.sendState = sendStateFromText(status);
    return m;
}

// How one sent message reaches the open chat.
enum class Arrival { Optimistic, SendAnswer, EchoWithClientId, EchoWithoutClientId, InboxCopy };

// All five arrivals stand for the same message: sender kMe, body "hello". The optimistic one has
// id 0 and second 10; the service's copies have id 50 and second 11, so neither id nor time links
// them to it.
void arrive(QList<Message> &list, Arrival arrival)
{
    const QString uuid = QStringLiteral("c-1");
    switch (arrival) {
    case Arrival::Optimistic:
        ConversationMessageList::addOptimistic(list, message(0, kMe, 10, QStringLiteral("hello"), uuid, QStringLiteral("sending")));
        break;
    case Arrival::SendAnswer:
        ConversationMessageList::mergeSent(list, message(50, kMe, 11, QStringLiteral("hello"), uuid), uuid);
        break;
    case Arrival::EchoWithClientId:
        // The client id is only inside the message here and the separate argument is empty. The
        // inbox copy below gives it in both places.
        ConversationMessageList::applyIncoming(list, message(50, kMe, 11, QStringLiteral("hello"), uuid), QString(), kMe);
        break;
    case Arrival::EchoWithoutClientId:
        // With no client id at all, the only things this copy shares with the optimistic entry are
        // its sender, its body and a time one second away.
        ConversationMessageList::applyIncoming(list, message(50, kMe, 11, QStringLiteral("hello")), QString(), kMe);
        break;
    case Arrival::InboxCopy:
        ConversationMessageList::applyIncoming(list, message(50, kMe, 11, QStringLiteral("hello"), uuid), uuid, kMe);
        break;
    }
}

} // namespace

class ConversationMessagesTest : public QObject {
    Q_OBJECT
private slots:
    // However the optimistic entry, the send answer, the echoes and the inbox copy interleave,
    // the chat ends with one entry for the message, beside the older one.
    void oneSentMessageEndsAsOneEntry_data()
    {
        QTest::addColumn<QList<int>>("order");
        // The values are those of Arrival in declaration order, so a new or moved enumerator must
        // be matched here. They have to start ascending: next_permutation stops after the last
        // order, so only this start yields all 5! = 120 rows.
        QList<int> arrivals{0, 1, 2, 3, 4};
        do {
            QStringList name;
            for (int a : arrivals)
                name << QString::number(a);
            // The row name is the order itself, such as "2-0-1-4-3", so a failing row tells
            // directly which sequence to replay.
            QTest::newRow(qPrintable(name.join(u'-'))) << arrivals;
        } while (std::next_permutation(arrivals.begin(), arrivals.end()));
    }
    void oneSentMessageEndsAsOneEntry()
    {
        QFETCH(QList<int>, order);
        // An unrelated older entry, which shows that merging neither replaces nor moves its
        // neighbours.
        QList<Message> list{message(40, kPeer, 0, QStringLiteral("hi"))};
        for (int a : order)
            arrive(list, static_cast<Arrival>(a));
        // This also covers the orders in which the optimistic entry comes last: it must not be
        // added beside id 50, nor put its local id 0 back.
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.last().id, 50);
        QCOMPARE(list.last().body, QStringLiteral("hello"));
        QCOMPARE(list.first().id, 40);
    }

    void echoWithoutClientIdLeavesAFailedEntryAlone()
    {
        // Same sender and body as the echo and only two seconds apart, so a match by content alone
        // would take this entry. Because it failed, the echo must belong to another sending, and
        // the user keeps the failed one.
        QList<Message> list{message(0, kMe, 10, QStringLiteral("hello"), QStringLiteral("c-9"), QStringLiteral("failed"))};
        ConversationMessageList::applyIncoming(list, message(51, kMe, 12, QStringLiteral("hello")), QString(), kMe);
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.first().sendState, std::optional<SendState>(SendState::Failed));
        QCOMPARE(list.last().id, 51);
    }

    // A queued entry read back from the cache carries an id made from its client id: the
    // service's copy with that client id still takes its place.
    void queuedEntryWithALocalIdGivesWayToTheServiceCopy()
    {
        // The local id is neither 0 nor the service's 60, so an entry waiting for its copy cannot
        // be recognised by a zero id.
        QList<Message> list{message(Message::syntheticId(QStringLiteral("c-3")), kMe, 10, QStringLiteral("later"), QStringLiteral("c-3"),
                                    QStringLiteral("queued"))};
        ConversationMessageList::applyIncoming(list, message(60, kMe, 30, QStringLiteral("later"), QStringLiteral("c-3")), QString(), kMe);
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().id, 60);
    }

    // A peer's message goes in its place by time: usually last, but one sent earlier (held up on
    // the way) between the others; one of the same time as the newest after it.
    void peersMessageIsPlacedInTimeOrder_data()
    {
        QTest::addColumn<int>("secondsIn");
        QTest::addColumn<int>("index");
        // The list holds entries at seconds 0 and 20. Second 10 goes between them at index 1, 20
        // goes behind its equal at index 2, and -5 goes in front at index 0.
        QTest::newRow("between") << 10 << 1;
        QTest::newRow("newest") << 30 << 2;
        QTest::newRow("as old as the newest") << 20 << 2;
        QTest::newRow("oldest") << -5 << 0;
    }
    void peersMessageIsPlacedInTimeOrder()
    {
        QFETCH(int, secondsIn);
        QFETCH(int, index);
        QList<Message> list{message(1, kPeer, 0, QStringLiteral("a")), message(3, kPeer, 20, QStringLiteral("c"))};
        const ConversationMessageList::Placement placed =
            ConversationMessageList::applyIncoming(list, message(7, kPeer, secondsIn, QStringLiteral("b")), QString(), kMe);
        QCOMPARE(list.size(), 3);
        QCOMPARE(list[index].id, 7);
        // The returned index must be where the entry really landed, since a caller can use it
        // without searching the list again.
        QCOMPARE(placed.index, index);
    }

    // Each row gives the state before, the receipt, and the state after. A receipt's own time wins
    // over the current time, and a read receipt also fills in the delivered time.
    void receipts_data()
    {
        QTest::addColumn<std::optional<QString>>("startStatus");
        QTest::addColumn<bool>("startRead");
        QTest::addColumn<std::optional<QString>>("status");
        QTest::addColumn<std::optional<QString>>("deliveredAt");
        QTest::addColumn<std::optional<QString>>("readAt");
        QTest::addColumn<QString>("endStatus");
        QTest::addColumn<QDateTime>("endRead");   // invalid: none
        QTest::addColumn<QDateTime>("endDelivered");
        const QString at = QStringLiteral("2026-03-14T11:00:00Z");
        const QDateTime atTime(QDate(2026, 3, 14), QTime(11, 0), Qt::UTC);
        const std::optional<QString> none;
        QTest::newRow("delivered with a time") << std::optional<QString>("sent") << false << std::optional<QString>("delivered")
                                               << std::optional<QString>(at) << none << "delivered" << QDateTime() << atTime;
        // The receipt has no times, so both the read and the delivered time become the passed-in
        // kNow.
        QTest::newRow("read without read_at: now") << std::optional<QString>("sent") << false << std::optional<QString>("read") << none << none
                                                   << "read" << kNow << kNow;
        // Only the read time is given, so it becomes 11:00 while the delivered time falls back to
        // kNow. The delivered time may therefore be later than the read time.
        QTest::newRow("read with a time") << std::optional<QString>("delivered") << false << std::optional<QString>("read") << none
                                          << std::optional<QString>(at) << "read" << atTime << kNow;
        // There is no status word here: the mere presence of a read time makes the entry read. As
        // "soon" cannot be parsed, neither time is set, and now is not used in its place.
        QTest::newRow("unparseable read time keeps none") << std::optional<QString>("sent") << false << none << none
                                                          << std::optional<QString>("soon") << "read" << QDateTime() << QDateTime();
        // The status text does go back to "delivered", but the earlier read time, kNow minus 60
        // seconds, survives. Whoever needs to know if a message was read must look at readAt.
        QTest::newRow("late delivered keeps it blue") << std::optional<QString>("read") << true << std::optional<QString>("delivered") << none
                                                      << none << "delivered" << kNow.addSecs(-60) << kNow;
        QTest::newRow("late delivered with a time keeps the read time") << std::optional<QString>("read") << true << std::optional<QString>("delivered")
                                                               << std::optional<QString>(at) << none << "delivered" << kNow.addSecs(-60) << atTime;
    }
    void receipts()
    {
        QFETCH(std::optional<QString>, startStatus);
        QFETCH(bool, startRead);
        QFETCH(std::optional<QString>, status);
        QFETCH(std::optional<QString>, deliveredAt);
        QFETCH(std::optional<QString>, readAt);
        QFETCH(QString, endStatus);
        QFETCH(QDateTime, endRead);
        QFETCH(QDateTime, endDelivered);
        Message m = message(5, kMe, 0, QStringLiteral("x"), std::nullopt, startStatus);
        if (startRead)
            m.readAt = ChatDateTime(kNow.addSecs(-60));
        QList<Message> list{m};
        QVERIFY(ConversationMessageList::applyReceipt(list, 5, status, deliveredAt, readAt, kNow));
        QCOMPARE(sendStateText(list.first().sendState), endStatus);
        // A missing time is turned into an invalid QDateTime, which equals the invalid one that
        // the rows use for "none".
        QCOMPARE(list.first().readAt ? list.first().readAt->dateTime : QDateTime(), endRead);
        QCOMPARE(list.first().deliveredAt ? list.first().deliveredAt->dateTime : QDateTime(), endDelivered);
        QCOMPARE(list.first().body, QStringLiteral("x"));
        // Id 6 is not in the list, so the receipt must report false.
        QVERIFY(!ConversationMessageList::applyReceipt(list, 6, status, deliveredAt, readAt, kNow));
    }

    void editKeepsEverythingButBodyAndTime()
    {
        Message m = message(5, kPeer, 0, QStringLiteral("old"));
        m.editedAt = ChatDateTime(kNow);
        QList<Message> list{m};
        // An absent argument means "leave as it is": the body changes while the edit time set
        // above stays.
        QVERIFY(ConversationMessageList::applyEdit(list, 5, QStringLiteral("new"), std::nullopt));
        QCOMPARE(list.first().body, QStringLiteral("new"));
        QCOMPARE(list.first().editedAt, ChatDateTime(kNow));
        // A time that is present but unreadable clears the edit time, unlike an absent one, which
        // keeps it.
        QVERIFY(ConversationMessageList::applyEdit(list, 5, std::nullopt, QStringLiteral("garbage")));
        QCOMPARE(list.first().body, QStringLiteral("new"));
        QVERIFY(!list.first().editedAt);
        QVERIFY(ConversationMessageList::applyEdit(list, 5, std::nullopt, QStringLiteral("2026-03-14T13:00:00Z")));
        QCOMPARE(list.first().editedAt->dateTime, kNow.addSecs(3600));
        QCOMPARE(list.first().sendState, std::optional<SendState>(SendState::Sent));
        QVERIFY(!ConversationMessageList::applyEdit(list, 99, QStringLiteral("x"), std::nullopt));
    }

    void deletionLeavesATombstone()
    {
        Message m = message(5, kPeer, 0, QStringLiteral("secret"), QStringLiteral("c-5"));
        m.reactions = {{kMe, QStringLiteral("👍")}};
        m.replyToId = 3;
        QList<Message> list{m};
        // What the user wrote goes (body and reactions), while ids, sender, time and reply link
        // stay, so the entry keeps its place and can still be matched.
        QVERIFY(ConversationMessageList::applyDeleteForEveryone(list, 5));
        const Message &t = list.first();
        QVERIFY(t.isDeleted);
        QVERIFY(t.body.isEmpty());
        QVERIFY(t.reactions.isEmpty());
        QCOMPARE(t.replyToId, std::optional<qint64>(3));
        QCOMPARE(t.id, 5);
        QCOMPARE(t.clientId, QStringLiteral("c-5"));
        QCOMPARE(t.senderId, kPeer);
        QCOMPARE(t.createdAt, m.createdAt);
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included after it.
CORVESSA_TEST(ConversationMessagesTest)
#include "tst_conversation_messages.moc"

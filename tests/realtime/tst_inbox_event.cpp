// Reading an inbox event's data into the one value every inbox listener gets.
#include "realtime/inbox_event.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QTest>

using Id = std::optional<qint64>;

// Feeds differently shaped payloads to InboxEvent::read and compares the accessors with the row's
// columns. A row with read set to false expects no event at all, so its remaining columns are
// fillers that are not compared.
class InboxEventTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void read_data()
    {
        QTest::addColumn<QJsonValue>("data");
        QTest::addColumn<bool>("read");
        QTest::addColumn<qint64>("messageId");
        QTest::addColumn<Id>("sender");
        QTest::addColumn<Id>("conversation");
        QTest::addColumn<Id>("group");
        QTest::addColumn<bool>("isGroup");
        QTest::addColumn<QString>("body");

        const QJsonObject ada{{"id", 2}, {"name", "Ada"}};
        // Here the payload is the message itself, and the sender id comes out of the nested
        // object: sender.id 2 gives senderId 2.
        QTest::newRow("flat") << QJsonValue(QJsonObject{{"id", 5}, {"conversation_id", 4}, {"body", "hi"}, {"sender", ada}})
                              << true << 5LL << Id(2) << Id(4) << Id() << false << "hi";
        QTest::newRow("broadcast: sender beside the message")
            << QJsonValue(QJsonObject{{"message", QJsonObject{{"id", 5}, {"conversation_id", 4}, {"body", "hi"}}}, {"sender", ada}})
            << true << 5LL << Id(2) << Id(4) << Id() << false << "hi";
        // Ids given as text count: "6" becomes 6 and "4" becomes 4. With no body the value is a
        // null QString, which compares equal to the empty text.
        QTest::newRow("under data, camelCase ids as text")
            << QJsonValue(QJsonObject{{"data", QJsonObject{{"message_id", "6"}, {"conversationId", "4"}, {"senderId", 3}}}})
            << true << 6LL << Id(3) << Id(4) << Id() << false << "";
        // A fractional id is cut, not rounded: 7.9 reads as 7. The group id is enough to make
        // isGroup true without an is_group key.
        QTest::newRow("group id") << QJsonValue(QJsonObject{{"id", 7.9}, {"groupId", 8}, {"sender_id", "2"}})
                                  << true << 7LL << Id(2) << Id() << Id(8) << true << "";
        // isGroup can be true while groupId is empty, so one must not be taken as proof of the
        // other.
        QTest::newRow("is_group without group id") << QJsonValue(QJsonObject{{"id", 1}, {"is_group", true}, {"conversation_id", 4}})
                                                   << true << 1LL << Id() << Id(4) << Id() << true << "";
        QTest::newRow("is_group as text is not a mark") << QJsonValue(QJsonObject{{"id", 1}, {"is_group", "true"}})
                                                        << true << 1LL << Id() << Id() << Id() << false << "";
        // An id that cannot be read does not end the search: "x" is passed over and message_id 9
        // is used.
        QTest::newRow("unreadable id, message_id read") << QJsonValue(QJsonObject{{"id", "x"}, {"message_id", 9}})
                                                        << true << 9LL << Id() << Id() << Id() << false << "";
        QTest::newRow("JSON text of an object") << QJsonValue(QStringLiteral(R"({"id":3,"body":"yo"})"))
                                                << true << 3LL << Id() << Id() << Id() << false << "yo";
        // A conversation and a body do not make up for a missing message id; the whole event is
        // refused.
        QTest::newRow("no message id") << QJsonValue(QJsonObject{{"conversation_id", 4}, {"body", "x"}})
                                       << false << 0LL << Id() << Id() << Id() << false << "";
        QTest::newRow("array") << QJsonValue(QJsonArray{1}) << false << 0LL << Id() << Id() << Id() << false << "";
        QTest::newRow("plain text") << QJsonValue(QStringLiteral("hello")) << false << 0LL << Id() << Id() << Id() << false << "";
        QTest::newRow("number") << QJsonValue(3) << false << 0LL << Id() << Id() << Id() << false << "";
    }
    void read()
    {
        QFETCH(QJsonValue, data);
        QFETCH(bool, read);
        const std::optional<InboxEvent> event = InboxEvent::read(data);
        QCOMPARE(event.has_value(), read);
        // Rejected rows end here, since the accessors below need an event to be called on.
        if (!event)
            return;
        // QTEST compares with the column named in its second argument, and the types must match
        // exactly, hence the Id alias in both columns and rows.
        QTEST(event->messageId(), "messageId");
        QTEST(event->senderId(), "sender");
        QTEST(event->conversationId(), "conversation");
        QTEST(event->groupId(), "group");
        QTEST(event->isGroup(), "isGroup");
        QTEST(event->message().value("body").toString(), "body");
    }
};

CORVESSA_TEST(InboxEventTest)
#include "tst_inbox_event.moc"

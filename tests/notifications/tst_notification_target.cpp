/*
 * Checks how notification payloads, given as text or as a map, turn into a target with a kind,
 * optional ids and a chat to open. The table rows run payload text through the parser, then
 * compare the fields and the chat derived from them. The other test builds targets from maps to
 * check call detection, unreadable chat keys and the merging of two targets.
 */
#include "features/notifications/notification_target.h"
#include "test_registry.h"

#include <QTest>

class NotificationTargetTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void payloads_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariant>("conversation"); // invalid: none
        QTest::addColumn<QVariant>("group");
        QTest::addColumn<QVariant>("message");
        QTest::addColumn<QString>("chat"); // "c7", "g4" or "" for none
        // Ids sent as text and ids sent as numbers give the same result, and the message id is
        // read from "message_id" or, as in the next row, from "id".
        QTest::newRow("message toast") << R"({"type":"message","conversation_id":"7","message_id":"41"})" << true << "message"
                                       << QVariant(7) << QVariant() << QVariant(41) << "c7";
        QTest::newRow("numbers as numbers") << R"({"type":"message","conversation_id":7,"id":41})" << true << "message" << QVariant(7)
                                            << QVariant() << QVariant(41) << "c7";
        // Both ids are kept in the target; the choice falls in chat(), which yields group 4 and
        // not conversation 7.
        QTest::newRow("group wins over conversation") << R"({"conversation_id":7,"group_id":4})" << true << "" << QVariant(7) << QVariant(4)
                                                      << QVariant() << "g4";
        // Query-style text is read too, with "cid" as the conversation and "action" supplying the
        // kind.
        QTest::newRow("short conversation key") << "cid=9&action=open" << true << "open" << QVariant(9) << QVariant() << QVariant() << "c9";
        QTest::newRow("camel case ids") << R"({"conversationId":"3","groupId":"5"})" << true << "" << QVariant(3) << QVariant(5) << QVariant()
                                        << "g5";
        QTest::newRow("no ids") << R"({"type":"world_activity"})" << true << "world_activity" << QVariant() << QVariant() << QVariant() << "";
        // A value of the wrong type leaves its field unset but does not reject the payload: true
        // is not taken as id 1, and the nested 4 is not dug out.
        QTest::newRow("ids of the wrong kind") << R"({"type":5,"conversation_id":true,"group_id":{"id":4},"message_id":"x"})" << true << ""
                                               << QVariant() << QVariant() << QVariant() << "";
        QTest::newRow("type not text, action is") << R"({"type":["call"],"action":"incoming_call"})" << true << "incoming_call" << QVariant()
                                                  << QVariant() << QVariant() << "";
        // No target comes back for this row and the next, so payloads() returns before it looks at
        // the later columns.
        QTest::newRow("not a payload") << "just words" << false << "" << QVariant() << QVariant() << QVariant() << "";
        QTest::newRow("empty") << "" << false << "" << QVariant() << QVariant() << QVariant() << "";
    }
    void payloads()
    {
        QFETCH(QString, payload);
        QFETCH(bool, read);
        QFETCH(QString, kind);
        QFETCH(QVariant, conversation);
        QFETCH(QVariant, group);
        QFETCH(QVariant, message);
        QFETCH(QString, chat);
        const std::optional<NotificationTarget> target = NotificationTarget::fromPayloadText(payload, PayloadValues::asWritten);
        QCOMPARE(target.has_value(), read);
        if (!target)
            return;
        // An invalid variant becomes nullopt, which keeps "no id" distinct from an id of 0.
        const auto idOf = [](const QVariant &v) { return v.isValid() ? std::optional<qint64>(v.toLongLong()) : std::nullopt; };
        QCOMPARE(target->kind, kind);
        QCOMPARE(target->conversationId, idOf(conversation));
        QCOMPARE(target->groupId, idOf(group));
        QCOMPARE(target->messageId, idOf(message));
        const std::optional<ChatRef> ref = target->chat();
        // Gives "g4" for group 4 and "c7" for conversation 7. Without a chat the string is null,
        // which compares equal to the row's "".
        const QString named = ref ? (ref->isGroup() ? QStringLiteral("g") : QStringLiteral("c")) + QString::number(ref->id) : QString();
        QCOMPARE(named, chat);
    }

    void callsAndFallbacks()
    {
        QVERIFY(NotificationTarget::fromMap({{"type", "incoming_call"}}).isCall());
        QVERIFY(NotificationTarget::fromMap({{"action", "call_invite"}}).isCall());
        // The action counts as the kind only when there is no usable type.
        QVERIFY(!NotificationTarget::fromMap({{"type", "message"}, {"action", "incoming_call"}}).isCall());
        // A chat key that is no id still makes the toast a message toast, with no chat to open.
        const NotificationTarget unreadable = NotificationTarget::fromMap({{"conversation_id", "abc"}});
        QVERIFY(unreadable.namesChat && !unreadable.chat());
        QVERIFY(!NotificationTarget::fromMap({{"type", "status"}}).namesChat);
        // What the tap carries wins; the toast's payload fills the rest.
        const NotificationTarget tap = NotificationTarget::fromMap({{"type", "world_activity"}, {"post_id", 12}});
        const NotificationTarget payload = NotificationTarget::fromMap({{"type", "message"}, {"post_id", 3}, {"broadcast_id", "8"}});
        // Post id 12 stays although the payload says 3; the tap has no broadcast id, so "8" comes
        // from the payload.
        const NotificationTarget merged = tap.over(payload);
        QCOMPARE(merged.kind, QStringLiteral("world_activity"));
        QCOMPARE(merged.postId, std::optional<qint64>(12));
        QCOMPARE(merged.broadcastId, std::optional<qint64>(8));
    }
};

CORVESSA_TEST(NotificationTargetTest)
#include "tst_notification_target.moc"

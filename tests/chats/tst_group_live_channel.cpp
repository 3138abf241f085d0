// The open group's channel against the stand-in's realtime server: what each group event's data,
// as it comes on the wire, makes the channel say, and the one line a bad payload leaves.
#include "core/async/launch.h"
#include "data/chats/chat_live_channel.h"
#include "live_chat_fixture.h"
#include "log_capture.h"
#include "test_registry.h"

namespace {

// The wire name of the channel of group 31, the group the test binds below; pushes and subscriber
// counts must use the same name.
const QString kGroupWire = QStringLiteral("private-group.31");

// Shows an absent value as "-", so a receipt that carries only a status reads "receipt 5 read - -"
// and a row can demand that the times are missing.
QString orDashInGroup(const std::optional<QString> &value)
{
    return value.value_or(QStringLiteral("-"));
}

// Every signal of the channel but the message one, as one line of text each.
void recordGroupSignals(ChatLiveChannel &channel, QStringList &heard)
{
    // Builds the slot for both activity signals, which differ only in the leading word. The kind
    // is copied because the returned lambda outlives this call, while the list is shared by
    // reference so that lines of different signals keep their order.
    const auto activity = [&heard](const QString &kind) {
        return [&heard, kind](std::optional<qint64> userId, bool active) {
            heard << QStringLiteral("%1 %2 %3").arg(kind, userId ? QString::number(*userId) : QStringLiteral("-"), active ? "on" : "off");
        };
    };
    QObject::connect(&channel, &ChatLiveChannel::typing, &channel, activity(QStringLiteral("typing")));
    QObject::connect(&channel, &ChatLiveChannel::recording, &channel, activity(QStringLiteral("recording")));
    QObject::connect(&channel, &ChatLiveChannel::receipt, &channel,
                     [&heard](qint64 id, std::optional<QString> status, std::optional<QString> deliveredAt, std::optional<QString> readAt) {
                         heard << QStringLiteral("receipt %1 %2 %3 %4")
                                      .arg(QString::number(id), orDashInGroup(status), orDashInGroup(deliveredAt), orDashInGroup(readAt));
                     });
    QObject::connect(&channel, &ChatLiveChannel::edited, &channel, [&heard](qint64 id, std::optional<QString> body, std::optional<QString> editedAt) {
        // The id becomes text first so that one arg() call takes all three values: it fills the
        // places in a single pass, and a "%3" inside a body would stay as it is.
        heard << QStringLiteral("edited %1 %2 %3").arg(QString::number(id), orDashInGroup(body), orDashInGroup(editedAt));
    });
    QObject::connect(&channel, &ChatLiveChannel::deletedForEveryone, &channel, [&heard](qint64 id) { heard << QStringLiteral("deleted %1").arg(id); });
}

} // namespace

class GroupChannelEventsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row expects either a signal line or a log line, never both: a payload that fails must
    // emit nothing, and one that is understood must log no failure.
    void groupEventsSayWhatTheirDataHolds_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QStringList>("heard");
        QTest::addColumn<QString>("failure");
        // A user id and a flag sent as text are accepted here, unlike the text message ids further
        // down.
        QTest::newRow("typing in group") << "TypingInGroup" << R"({"user_id":"3","is_typing":"1","user_name":"Ama"})" << QStringList{"typing 3 on"} << "";
        QTest::newRow("group typing, off") << "GroupTyping" << R"({"user_id":3,"is_typing":false})" << QStringList{"typing 3 off"} << "";
        QTest::newRow("recording") << "UserRecording" << R"({"user_id":4,"is_recording":true})" << QStringList{"recording 4 on"} << "";
        // A missing flag counts as off; it is not an error.
        QTest::newRow("recording, flag absent") << "UserRecording" << R"({"user_id":4})" << QStringList{"recording 4 off"} << "";
        QTest::newRow("status read") << "MessageStatusUpdated" << R"({"message_id":5,"status":"read"})" << QStringList{"receipt 5 read - -"} << "";
        QTest::newRow("status, id as text") << "MessageStatusUpdated" << R"({"message_id":"5","status":"read"})" << QStringList{}
                                            << R"(GroupChatView: error handling MessageStatusUpdated: "message_id" is not an integer)";
        QTest::newRow("edited without a time") << "GroupMessageEdited" << R"({"id":7,"body":"new words"})" << QStringList{"edited 7 new words -"}
                                               << "";
        // The valid id does not save the event: one field of the wrong type drops it whole.
        QTest::newRow("edited, body no text") << "GroupMessageEdited" << R"({"id":7,"body":12})" << QStringList{}
                                              << R"(GroupChatView: error handling GroupMessageEdited: "body" is not a text)";
        QTest::newRow("deleted, the id alone") << "GroupMessageDeleted" << R"({"message_id":8})" << QStringList{"deleted 8"} << "";
        QTest::newRow("deleted, id as text") << "GroupMessageDeleted" << R"({"message_id":"8"})" << QStringList{}
                                             << R"(GroupChatView: error handling GroupMessageDeleted: "message_id" is not an integer)";
        // Valid JSON, but an array, so the failure names the payload instead of a field.
        QTest::newRow("deleted, no map") << "GroupMessageDeleted" << "[8]" << QStringList{} << "GroupChatView: error handling GroupMessageDeleted: payload is not a map";
    }
    void groupEventsSayWhatTheirDataHolds()
    {
        QFETCH(QString, event);
        QFETCH(QString, data);
        QFETCH(QStringList, heard);
        QFETCH(QString, failure);
        LiveChatFixture f;
        PusherService &pusher = f.container.read(pusherServiceProvider);
        ChatLiveChannel channel{StorageUrlResolver()};
        QStringList said;
        // Connected before the channel is bound, so no signal can come unrecorded.
        recordGroupSignals(channel, said);
        channel.bind(&pusher, ChatRef::group(31));
        // Binding alone registers one handler for each group event, before any connection is up.
        QCOMPARE(channel.registry().entries().size(), ChatLiveChannel::kGroupEvents.size());
        launchGuarded(pusher.connect(), QStringLiteral("realtime connect"));
        // The connect above is not awaited; a push made before the server counts this subscriber
        // would reach nobody.
        QTRY_COMPARE(f.realtime().subscriberCount(kGroupWire), 1);

        LogCapture log;
        // The data goes out as the row's raw text, which keeps wrong types and the bare array
        // intact.
        f.realtime().push(kGroupWire, event, data);
        // Frames arrive in order: once this one is heard, the row's event has been handled.
        f.realtime().push(kGroupWire, QStringLiteral("GroupMessageDeleted"), QJsonObject{{"message_id", -1}});
        // Rows that expect silence have no signal of their own to wait for. No row uses the id -1,
        // so this line can only come from the closing event.
        QTRY_VERIFY(!said.isEmpty() && said.last() == u"deleted -1");
        // Drops the closing event's line: "deleted 8", "deleted -1" becomes "deleted 8", which is
        // what the row lists.
        said.removeLast();
        QCOMPARE(said, heard);
        QStringList failures;
        for (const QString &line : log.lines())
            if (line.startsWith(QStringLiteral("GroupChatView: ")))
                failures << line;
        // Whole lists are compared, so a failure logged twice is caught too. An empty expectation
        // has to become an empty list, since a list holding one empty string would not equal it.
        QCOMPARE(failures, failure.isEmpty() ? QStringList{} : QStringList{failure});
    }
};

CORVESSA_TEST(GroupChannelEventsTest)
#include "tst_group_live_channel.moc"

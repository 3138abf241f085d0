// The open chat's channel against the stand-in's realtime server: what each event's data, as it
// comes on the wire, makes the channel say, and the one line a bad payload leaves.
#include "chat_view_fixture.h"
#include "core/async/launch.h"
#include "data/chats/chat_live_channel.h"
#include "log_capture.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {


QString orDash(std::optional<qint64> value)
{
    // The test is for presence, not for the number, so an id of 0 prints as "0" and not as a dash.
    return value ? QString::number(*value) : QStringLiteral("-");
}

// Only an absent text becomes a dash; an empty one stays empty, so the two can be told apart in a
// recorded line.
QString orDash(const std::optional<QString> &value)
{
    return value.value_or(QStringLiteral("-"));
}

// `json` as the text of a JSON string: data sent encoded twice.
QString encodedTwice(const QString &json)
{
    // The text is wrapped in a one-element array to let the JSON writer do the escaping: {"a":1}
    // becomes ["{\"a\":1}"]. The compact form matters, since the cut below removes exactly one
    // character, the bracket, at either end.
    const QByteArray list = QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(list.mid(1, list.size() - 2));
}

// Every signal of the channel but the message and call ones, as one line of text each.
void recordSignals(ChatLiveChannel &channel, QStringList &heard)
{
    // Typing and recording share a signature, so one factory makes both handlers. `kind` is
    // captured by value because the handler outlives this call; `heard` is a reference, so the
    // lines land in the caller's list.
    const auto activity = [&heard](const QString &kind) {
        return [&heard, kind](std::optional<qint64> userId, bool active) {
            heard << QStringLiteral("%1 %2 %3").arg(kind, orDash(userId), active ? QStringLiteral("on") : QStringLiteral("off"));
        };
    };
    QObject::connect(&channel, &ChatLiveChannel::typing, &channel, activity(QStringLiteral("typing")));
    QObject::connect(&channel, &ChatLiveChannel::recording, &channel, activity(QStringLiteral("recording")));
    // The fields print in the order id, status, delivered time, read time: "receipt 5 - t1 -" has
    // a delivered time but neither a status nor a read time.
    QObject::connect(&channel, &ChatLiveChannel::receipt, &channel,
                     [&heard](qint64 id, std::optional<QString> status, std::optional<QString> deliveredAt, std::optional<QString> readAt) {
                         heard << QStringLiteral("receipt %1 %2 %3 %4").arg(QString::number(id), orDash(status), orDash(deliveredAt), orDash(readAt));
                     });
    QObject::connect(&channel, &ChatLiveChannel::edited, &channel,
                     [&heard](qint64 id, std::optional<QString> body, std::optional<QString> editedAt) {
                         // Passing all texts to one arg() call replaces the markers in a single
                         // pass, so a body that itself contains "%2" would stay as it is.
                         heard << QStringLiteral("edited %1 %2 %3").arg(QString::number(id), orDash(body), orDash(editedAt));
                     });
    QObject::connect(&channel, &ChatLiveChannel::deletedForEveryone, &channel,
                     [&heard](qint64 id) { heard << QStringLiteral("deleted %1").arg(id); });
}

} // namespace

// Each row sends one event through the realtime server to a bound channel, then compares both the
// signals heard and the error lines logged. A refused payload is thus checked for its message and
// for the signals it must not raise.
class ConversationChannelEventsTest : public QObject {
    Q_OBJECT
private slots:
    // The data's text as the frame carries it: a map read member by member from its text, a map
    // the document has to decode (a nested member, an escaped name), JSON text holding a map
    // (sent encoded twice), and data that is no map.
    void eventsSayWhatTheirDataHolds_data()
    {
        // `heard` holds the lines of recordSignals in order of emission; `failure` is the whole
        // expected log line, or empty when nothing may be logged.
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QStringList>("heard");
        QTest::addColumn<QString>("failure");
        // Typing events are lenient: an id and a flag sent as texts still count. The message
        // events below refuse some of the same forms.
        QTest::newRow("typing, id and flag as texts") << "UserTyping" << R"({"user_id":"3","is_typing":"1"})" << QStringList{"typing 3 on"} << "";
        QTest::newRow("typing, encoded twice") << "UserTyping" << encodedTwice(R"({"user_id":3,"is_typing":true})") << QStringList{"typing 3 on"} << "";
        // The nested id 9 must not be taken for the user, which stays 3.
        QTest::newRow("typing beside a nested member") << "UserTyping" << R"({"user_id":3,"is_typing":1,"user":{"id":9}})"
                                                       << QStringList{"typing 3 on"} << "";
        // For typing, data that is no map is dropped without a signal or an error line, unlike the
        // delivered and read events below.
        QTest::newRow("typing, no map") << "UserTyping" << "[3]" << QStringList{} << "";
        // A missing user does not stop the signal; it goes out without an id.
        QTest::newRow("recording without a user") << "UserRecording" << R"({"is_recording":1})" << QStringList{"recording - on"} << "";
        QTest::newRow("recording, flag 0") << "UserRecording" << R"({"user_id":3,"is_recording":0})" << QStringList{"recording 3 off"} << "";
        QTest::newRow("status, id as text") << "MessageStatusUpdated" << R"({"message_id":"5","status":"read"})" << QStringList{}
                                            << R"(chat_view: MessageStatusUpdated error: "message_id" is not an integer)";
        // A null time counts as absent and is no error, so the receipt still goes out with its
        // status.
        QTest::newRow("status, a null time") << "MessageStatusUpdated" << R"({"message_id":5,"status":"read","read_at":null})"
                                             << QStringList{"receipt 5 read - -"} << "";
        QTest::newRow("status, escaped name") << "MessageStatusUpdated" << R"({"message\u005fid":5,"delivered_at":"t1"})"
                                              << QStringList{"receipt 5 - t1 -"} << "";
        // The data has no status member; "delivered" follows from the kind of event.
        QTest::newRow("delivered, one id") << "message.delivered" << R"({"message_id":5,"delivered_at":"t1"})"
                                           << QStringList{"receipt 5 delivered t1 -"} << "";
        // A list gives one receipt per id, in list order. Here the text "6" is accepted as an id,
        // while the message.read row below refuses it.
        QTest::newRow("delivered, a list encoded twice") << "MessageDelivered" << encodedTwice(R"({"message_ids":[5,"6"],"delivered_at":"t1"})")
                                                         << QStringList{"receipt 5 delivered t1 -", "receipt 6 delivered t1 -"} << "";
        QTest::newRow("delivered, no map") << "MessageDelivered" << "not json" << QStringList{}
                                           << "chat_view: message.delivered error: payload is not a map";
        // Ids are handled one by one: 5 is reported before "6" fails, and 7 is never reached.
        QTest::newRow("read, the ids before one that is no integer") << "message.read" << R"({"message_ids":[5,"6",7],"read_at":"t1"})"
                                                                     << QStringList{"receipt 5 read - t1"}
                                                                     << "chat_view: message.read error: message_ids holds a value that is not an integer";
        // Decoding the outer text gives [5], a list and not a map, so the error is the same as for
        // text that is not JSON.
        QTest::newRow("read, text holding no map") << "message.read" << encodedTwice("[5]") << QStringList{}
                                                   << "chat_view: message.read error: payload is not a map";
        QTest::newRow("edited, escapes and a null time") << "MessageEdited" << R"({"id":7,"body":"one\ntwo \u00e9","edited_at":null})"
                                                         << QStringList{"edited 7 one\ntwo é -"} << "";
        // A number is not turned into text, and the valid id alone does not bring out an edit.
        QTest::newRow("edited, body no text") << "MessageEdited" << R"({"id":7,"body":12})" << QStringList{}
                                              << R"(chat_view: MessageEdited error: "body" is not a text)";
        // Unlike the typing flag, where 1 means on, this one must be a real JSON boolean.
        QTest::newRow("deleted, flag 1 is no boolean") << "MessageDeleted" << R"({"message_id":5,"deleted_for_everyone":1})" << QStringList{}
                                                       << R"(chat_view: MessageDeleted error: "deleted_for_everyone" is not a boolean)";
        QTest::newRow("deleted, id as text") << "MessageDeleted" << R"({"message_id":"5","deleted_for_everyone":true})" << QStringList{}
                                             << R"(chat_view: MessageDeleted error: "message_id" is not an integer)";
    }
    void eventsSayWhatTheirDataHolds()
    {
        QFETCH(QString, event);
        QFETCH(QString, data);
        QFETCH(QStringList, heard);
        QFETCH(QString, failure);
        ChatViewFixture f;
        const StandChatWorld::Chat &chat = f.emptyConversation(ChatViewFixture::kPeer);
        PusherService &pusher = f.container.read(pusherServiceProvider);
        ChatLiveChannel channel{StorageUrlResolver()};
        QStringList said;
        // Recording starts before the channel is bound, so no signal can come too early to be
        // heard.
        recordSignals(channel, said);
        channel.bind(&pusher, ChatRef::conversation(chat.id));
        launchGuarded(pusher.connect(), QStringLiteral("realtime connect"));
        // The connection was only launched above, so the test waits for this chat's channel before
        // it pushes anything.
        f.waitForChannel(chat.id);

        // Capturing begins after the connection is up, which keeps lines logged while connecting
        // out of the comparison.
        LogCapture log;
        const QString name = QStringLiteral("private-conversation.%1").arg(chat.id);
        f.realtime().push(name, event, data);
        // Frames arrive in order: once this one is heard, the row's event has been handled.
        f.realtime().push(name, QStringLiteral("MessageDeleted"), QJsonObject{{"message_id", -1}, {"deleted_for_everyone", true}});
        // The id -1 occurs in no row, so this line cannot be mistaken for a row's own result. The
        // emptiness check has to come first, because last() needs a non-empty list.
        QTRY_VERIFY(!said.isEmpty() && said.last() == u"deleted -1");
        // The marker's line goes, which leaves only what the row's event caused, possibly nothing.
        said.removeLast();
        QCOMPARE(said, heard);
        QStringList failures;
        for (const QString &line : log.lines())
            if (line.contains(QStringLiteral(" error: ")))
                failures << line;
        // Whole lists are compared, so an unexpected error, a missing one or the same line logged
        // twice each fail the row.
        QCOMPARE(failures, failure.isEmpty() ? QStringList{} : QStringList{failure});
    }
};

CORVESSA_TEST(ConversationChannelEventsTest)
#include "tst_conversation_live_channel.moc"

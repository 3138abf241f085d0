/*
 * Checks the rules that turn a group's JSON and live events into what the chat shows: the foot of
 * the view, the member list, the activity line, the end of a call, and a list row's time and
 * badge. Literals become a QJsonObject or a PusherEventData, go through GroupInfo or
 * ChatLiveEvents, and the result is compared with the expected value; no view or server takes
 * part. Slots ending in _data fill the table that the slot of the same name fetches row by row.
 * Each test builds its own values, so their order does not matter.
 */
#include "core/json/json_reader.h"
#include "data/chats/chat_live_events.h"
#include "data/groups/group_info.h"
#include "features/chats/chat_list_time.h"
#include "features/chats/ui/chat_list_model.h"
#include "log_capture.h"
#include "test_registry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// Malformed JSON, or JSON whose top level is no object, comes back as an empty object. A typo in a
// literal therefore shows up as missing fields and not as a parse error.
QJsonObject groupRulesMap(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// Goes through fromText, as the call signal rows do, so the reading of the raw event text is part
// of what is tested.
PusherEventData groupRulesEvent(const char *json)
{
    return PusherEventData::fromText(QByteArray(json));
}

} // namespace

// What a group's information and events say, read from their JSON alone.
class GroupRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The lock and the admin flag count only as JSON true. A lock sent as 1 or as text leaves the
    // composer, while an admin flag sent as 1 does not lift a real lock.
    void membershipDecidesTheFoot_data()
    {
        QTest::addColumn<QString>("info"); // "" while unknown
        // The chat list's own idea of the type. It decides only while the info is unknown; the
        // last row has it say channel and lose to the info's "group".
        QTest::addColumn<bool>("listSaysChannel");
        // The enum travels as an int, which QTest can store and print without a metatype
        // declaration.
        QTest::addColumn<int>("bottom");
        QTest::addColumn<bool>("isChannel");
        using B = GroupMembership::Bottom;
        QTest::newRow("group member") << R"({"type":"group"})" << false << int(B::composer) << false;
        QTest::newRow("owner of a locked group") << R"({"is_owner":true,"message_lock":true})" << false << int(B::composer) << false;
        QTest::newRow("admin of a locked group") << R"({"is_admin":true,"message_lock":true})" << false << int(B::composer) << false;
        QTest::newRow("member of a locked group") << R"({"message_lock":true})" << false << int(B::adminOnlyNotice) << false;
        QTest::newRow("lock sent as 1") << R"({"message_lock":1})" << false << int(B::composer) << false;
        QTest::newRow("lock sent as text") << R"({"message_lock":"true"})" << false << int(B::composer) << false;
        QTest::newRow("admin sent as 1 in a locked group") << R"({"is_admin":1,"message_lock":true})" << false << int(B::adminOnlyNotice) << false;
        QTest::newRow("channel owner") << R"({"type":"channel","is_owner":true})" << true << int(B::composer) << true;
        QTest::newRow("channel follower") << R"({"type":"channel"})" << true << int(B::nothing) << true;
        // In a channel, is_member false brings the join bar, and being an admin does not change
        // that. The same flag in a group is ignored, as a later row shows.
        QTest::newRow("channel previewer") << R"({"type":"channel","is_member":false})" << true << int(B::joinBar) << true;
        QTest::newRow("channel admin not a member") << R"({"type":"channel","is_admin":true,"is_member":false})" << true << int(B::joinBar) << true;
        QTest::newRow("is_member false in a group") << R"({"type":"group","is_member":false})" << false << int(B::composer) << false;
        QTest::newRow("group, info unknown") << "" << false << int(B::composer) << false;
        // Without info nobody can tell a follower from a previewer, so the channel's foot stays
        // empty and no join bar is offered.
        QTest::newRow("channel, info unknown") << "" << true << int(B::nothing) << true;
        QTest::newRow("the row's word loses to the info") << R"({"type":"group"})" << true << int(B::composer) << false;
    }
    void membershipDecidesTheFoot()
    {
        QFETCH(QString, info);
        QFETCH(bool, listSaysChannel);
        QFETCH(int, bottom);
        QFETCH(bool, isChannel);
        std::optional<GroupInfo> known;
        // Empty text must leave the optional unset. Parsing it would give a GroupInfo full of
        // defaults, which is known info and would overrule the list's word.
        if (!info.isEmpty())
            known = GroupInfo::fromData(QJsonDocument::fromJson(info.toUtf8()).object(), StorageUrlResolver());
        const GroupMembership m = GroupMembership::of(known, listSaysChannel);
        QCOMPARE(int(m.bottom()), bottom);
        QCOMPARE(m.isChannel, isChannel);
    }

    // An entry is kept for its integer id alone. Of the five, "2" as text, the entry with no id
    // and the bare 7 are dropped, while id 4 stays in spite of its blank name.
    void membersWithoutAnIntegerIdAreLeftOut()
    {
        // Has to exist before the parsing below, which writes the lines counted at the end.
        LogCapture log;
        const GroupInfo info = GroupInfo::fromData(
            groupRulesMap(R"({"name":"Kente","owner_id":1,"members":[{"id":1,"name":"Ada"},{"id":"2","name":"Bo"},{"name":"Cy"},7,{"id":4,"name":" "}],)"
                          R"("admins":[{"id":1,"name":"Ada"}]})"),
            StorageUrlResolver());
        QCOMPARE(info.members.size(), 2);
        QCOMPARE(info.members.first().name, QStringLiteral("Ada"));
        QCOMPARE(info.members.last().id, 4);
        QCOMPARE(info.adminIds(), QSet<qint64>{1});
        int lines = 0;
        // Matches the start of the line only, so other log output does not disturb the count: one
        // line for each of the three dropped entries.
        for (const QString &line : log.lines())
            lines += line.startsWith(QStringLiteral("group info: members entry without an integer id")) ? 1 : 0;
        QCOMPARE(lines, 3);
        // No data at all: a plain group called "Group".
        const GroupInfo empty = GroupInfo::fromData({}, StorageUrlResolver());
        QCOMPARE(empty.name, QStringLiteral("Group"));
        // A missing is_member reads as true. The "channel follower" row above rests on the same
        // default.
        QVERIFY(empty.isMember);
        QVERIFY(!empty.isChannel);
    }

    // Anyone recording hides all who type. One or two people are named, and from three on only
    // their number is given.
    void activityLineNamesWhoTypesOrRecords_data()
    {
        QTest::addColumn<QStringList>("typing");
        QTest::addColumn<QStringList>("recording");
        QTest::addColumn<QString>("line");
        QTest::newRow("nobody") << QStringList{} << QStringList{} << "";
        QTest::newRow("one typing") << QStringList{"Ama"} << QStringList{} << "Ama is typing…";
        QTest::newRow("two typing") << QStringList{"Ama", "Kofi"} << QStringList{} << "Ama and Kofi are typing…";
        QTest::newRow("three typing") << QStringList{"Ama", "Kofi", "Esi"} << QStringList{} << "3 people are typing…";
        QTest::newRow("recording over typing") << QStringList{"Ama", "Kofi"} << QStringList{"Esi"} << "Esi is recording audio…";
        QTest::newRow("two recording") << QStringList{} << QStringList{"Esi", "Yaw"} << "Esi and Yaw are recording audio…";
        QTest::newRow("four recording") << QStringList{} << QStringList{"a", "b", "c", "d"} << "4 people are recording audio…";
    }
    void activityLineNamesWhoTypesOrRecords()
    {
        QFETCH(QStringList, typing);
        QFETCH(QStringList, recording);
        QFETCH(QString, line);
        QCOMPARE(groupActivityLabel(typing, recording), line);
    }

    // An unknown count reads as 0, and 0 takes the plural. The second argument swaps members for
    // followers.
    void memberCountReadsInTheRightNoun()
    {
        QCOMPARE(groupMemberCountText(std::nullopt, false), QStringLiteral("0 members"));
        QCOMPARE(groupMemberCountText(1, false), QStringLiteral("1 member"));
        QCOMPARE(groupMemberCountText(2, false), QStringLiteral("2 members"));
        QCOMPARE(groupMemberCountText(1, true), QStringLiteral("1 follower"));
        QCOMPARE(groupMemberCountText(std::nullopt, true), QStringLiteral("0 followers"));
    }

    // A signal ends a call when its action is an ending and its session id is above 0. The id may
    // be a number or text, under session_id or call_session_id.
    void callSignalEndsOnlyEndedSessions_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<qint64>("session"); // 0: none
        QTest::addColumn<qint64>("duration"); // -1: none
        QTest::newRow("ended, session as text") << R"({"payload":{"action":"ended","session_id":"42","duration":65}})" << qint64(42) << qint64(65);
        // Here the payload is itself JSON text inside the event's JSON. Building both layers with
        // QJsonDocument gets the inner quotes escaped correctly.
        const QByteArray declined = QJsonDocument(QJsonObject{{"action", "declined"}, {"call_session_id", 7}}).toJson(QJsonDocument::Compact);
        QTest::newRow("payload as text") << QString::fromUtf8(QJsonDocument(QJsonObject{{"payload", QString::fromUtf8(declined)}}).toJson(QJsonDocument::Compact))
                                         << qint64(7) << qint64(-1);
        // A duration that is no number is dropped, but the ending still counts.
        QTest::newRow("canceled") << R"({"payload":{"action":"canceled","session_id":9,"duration":"x"}})" << qint64(9) << qint64(-1);
        QTest::newRow("session 0") << R"({"payload":{"action":"ended","session_id":0}})" << qint64(0) << qint64(-1);
        // The action must match exactly: "canceled" ends a session, "cancel" does not.
        QTest::newRow("cancel is no ending") << R"({"payload":{"action":"cancel","session_id":42}})" << qint64(0) << qint64(-1);
        QTest::newRow("an invite") << R"({"payload":{"action":"invite","session_id":42}})" << qint64(0) << qint64(-1);
    }
    void callSignalEndsOnlyEndedSessions()
    {
        QFETCH(QString, data);
        QFETCH(qint64, session);
        QFETCH(qint64, duration);
        const std::optional<ChatLiveEvents::CallEnd> end = ChatLiveEvents::callEnd(PusherEventData::fromText(data.toUtf8()));
        // Session 0 in a row stands for no result at all, so the test must return before it reads
        // the empty optional.
        QCOMPARE(end.has_value(), session > 0);
        if (!end)
            return;
        QCOMPARE(end->sessionId, session);
        QCOMPARE(end->durationSeconds, duration < 0 ? std::nullopt : std::optional<qint64>(duration));
    }

    // Data of the wrong kind throws, unlike a well-formed signal that ends nothing, which gives an
    // empty result. A missing payload is as wrong as one that is a number.
    void badKindsOfActivityAndCallDataFail()
    {
        // A call signal without a payload map, and a recording flag that is no boolean.
        QVERIFY_THROWS_EXCEPTION(JsonFormatException, (void)ChatLiveEvents::callEnd(groupRulesEvent(R"({"payload":12})")));
        QVERIFY_THROWS_EXCEPTION(JsonFormatException, (void)ChatLiveEvents::callEnd(groupRulesEvent(R"({"action":"ended"})")));
        QVERIFY_THROWS_EXCEPTION(JsonFormatException, (void)ChatLiveEvents::strictRecording(groupRulesEvent(R"({"user_id":4,"is_recording":1})")));
        // An absent flag is no error and means not recording. The user id is accepted as text, and
        // a missing name becomes "Someone".
        const ChatLiveEvents::Activity absent = ChatLiveEvents::strictRecording(groupRulesEvent(R"({"user_id":"4"})"));
        QCOMPARE(absent.userId, std::optional<qint64>(4));
        QVERIFY(!absent.active);
        QCOMPARE(absent.name, QStringLiteral("Someone"));
        // The general reader is more lenient than strictRecording: "1" as text counts as true
        // here, while a recording flag of 1 throws above.
        const ChatLiveEvents::Activity typing = ChatLiveEvents::activity(groupRulesEvent(R"({"user_id":5,"is_typing":"1","name":"Esi"})"), u"is_typing");
        QVERIFY(typing.active);
        QCOMPARE(typing.name, QStringLiteral("Esi"));
    }

    // A group's row in the list: its time text and its badge.
    void groupRowTimeAndBadge_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<qint64>("ageMinutes");
        QTest::addColumn<QString>("text");
        // One hour before 00:30 is 23:30 on the 15th, so the row proves that "Yesterday" follows
        // the calendar day and not 24 hours.
        const QDateTime morning(QDate(2026, 12, 16), QTime(0, 30));
        const QDateTime evening(QDate(2026, 12, 16), QTime(21, 0));
        QTest::newRow("yesterday under 24 h") << morning << qint64(60) << "Yesterday";
        // Both evening rows fall on Wednesday the 9th, at 22:00 and at 21:00. Only the elapsed
        // time differs, so the weekday gives way to the date at a full seven days.
        QTest::newRow("6 d 23 h") << evening << qint64((6 * 24 + 23) * 60) << "Wed";
        QTest::newRow("7 x 24 h") << evening << qint64(7 * 24 * 60) << "12/9/26";
    }
    void groupRowTimeAndBadge()
    {
        QFETCH(QDateTime, now);
        QFETCH(qint64, ageMinutes);
        QFETCH(QString, text);
        // A fixed locale keeps the weekday and date texts the same on every machine.
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        QCOMPARE(ChatListTime::format(now.addSecs(-60 * ageMinutes), now, english), text);
        ChatListRow row;
        // 999 is the last count shown exactly; 1000 is the first to be cut to "999+".
        row.unreadCount = 999;
        QCOMPARE(row.badgeText(), QStringLiteral("999"));
        row.unreadCount = 1000;
        QCOMPARE(row.badgeText(), QStringLiteral("999+"));
    }
};

CORVESSA_TEST(GroupRulesTest)

#include "tst_group_rules.moc"

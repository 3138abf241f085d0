/*
 * Checks the rules for call data without a window or a server: how statuses, durations, session
 * ids and join links are read, how two states of a call merge, and which message offers a call to
 * join. Most inputs start as JSON, pass through CallCard::fromJson() and are compared with a plain
 * expected value. The later tests add DismissedDeadCalls, whose keys live in the sandbox's
 * preferences, and a fake gateway that answers status questions from a map. There, a call found to
 * have ended is remembered under "c:" plus its code and "s:" plus its session id, and is not
 * offered again.
 */
#include "core/prefs/preferences.h"
#include "features/calls/call_data.h"
#include "features/calls/call_messages.h"
#include "features/calls/dismissed_dead_calls.h"
#include "features/calls/fake_chat_call_gateway.h"
#include "test_registry.h"
#include "test_support.h"

#include <QTest>

namespace {

// Relative links are resolved against this origin, so "/calls/join/k1" and its absolute form give
// the same code.
const QString kOrigin = QStringLiteral("https://corvessa.com");

// `groupId` is the group of the message itself. The call data can name a group of its own, and
// newestJoinable_data() sets the two apart.
Message callMessage(qint64 id, QJsonObject callData, std::optional<qint64> groupId = std::nullopt)
{
    Message m;
    m.id = id;
    m.senderId = 9;
    m.groupId = groupId;
    m.parts.set(CallCard::fromJson(std::move(callData)));
    return m;
}

// Data of a running call with both marks by which it can be dismissed: joinable(101, "code1") can
// be remembered as "s:101" and as "c:code1".
QJsonObject joinable(qint64 session, const QString &code)
{
    return {{"status", "ongoing"}, {"session_id", session}, {"call_link", "https://corvessa.com/calls/join/" + code}};
}

} // namespace

class CallDataTest : public QObject {
    Q_OBJECT

private slots:
    // Three separate questions about one status. Letter case does not matter, and not being
    // terminal is not enough to be joinable: "ringing" is neither. "active" and "pending" can be
    // joined when the server reports them, but not when they stand in a message's call data.
    void statuses_data()
    {
        QTest::addColumn<QVariant>("status");
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<bool>("joinableData");
        QTest::addColumn<bool>("joinableServer");
        // An invalid QVariant stands for a missing status, which statuses() turns into an empty
        // optional; an empty string would be a different input.
        QTest::newRow("none") << QVariant() << false << false << false;
        QTest::newRow("Ongoing") << QVariant("Ongoing") << false << true << true;
        QTest::newRow("CALLING") << QVariant("CALLING") << false << true << true;
        QTest::newRow("ringing") << QVariant("ringing") << false << false << false;
        QTest::newRow("active") << QVariant("active") << false << false << true;
        QTest::newRow("pending") << QVariant("pending") << false << false << true;
        QTest::newRow("no_answer") << QVariant("no_answer") << true << false << false;
        QTest::newRow("Canceled") << QVariant("Canceled") << true << false << false;
        QTest::newRow("completed") << QVariant("completed") << true << false << false;
    }
    void statuses()
    {
        QFETCH(QVariant, status);
        QFETCH(bool, terminal);
        QFETCH(bool, joinableData);
        QFETCH(bool, joinableServer);
        const std::optional<QString> s = status.isValid() ? std::optional<QString>(status.toString()) : std::nullopt;
        QCOMPARE(isTerminalCallStatus(s), terminal);
        QCOMPARE(isJoinableCallDataStatus(s), joinableData);
        QCOMPARE(serverCallStatusIsJoinable(s), joinableServer);
    }

    void durations_data()
    {
        QTest::addColumn<QJsonValue>("duration");
        QTest::addColumn<qint64>("seconds"); // -1: none
        QTest::addColumn<QString>("label");
        QTest::newRow("59") << QJsonValue(59) << qint64(59) << "59s";
        QTest::newRow("60") << QJsonValue(60) << qint64(60) << "1:00";
        // The fraction is dropped from the label: 65.4 is read as 65 seconds, shown as one minute
        // and five.
        QTest::newRow("65.4") << QJsonValue(65.4) << qint64(65) << "1:05";
        // Minutes run on past 59, with no hours part.
        QTest::newRow("3600") << QJsonValue(3600) << qint64(3600) << "60:00";
        // Zero is a duration that was read, unlike the -1 rows, yet its label is empty as theirs
        // is.
        QTest::newRow("0") << QJsonValue(0) << qint64(0) << "";
        QTest::newRow("negative") << QJsonValue(-5) << qint64(-1) << "";
        // Text is rounded to the nearest second, so "12.6" gives 13 and not 12.
        QTest::newRow("text real") << QJsonValue("12.6") << qint64(13) << "13s";
        // Text that is no number as a whole still counts by the digits before its dot.
        QTest::newRow("text before dot") << QJsonValue("42.x") << qint64(42) << "42s";
        QTest::newRow("negative text") << QJsonValue("-3") << qint64(-1) << "";
        QTest::newRow("bool") << QJsonValue(true) << qint64(-1) << "";
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << qint64(-1) << "";
    }
    void durations()
    {
        QFETCH(QJsonValue, duration);
        QFETCH(qint64, seconds);
        QFETCH(QString, label);
        QJsonObject data;
        // A missing duration is tested by leaving the key out of the object, not by inserting a
        // null.
        if (!duration.isUndefined())
            data.insert("duration", duration);
        const std::optional<qint64> read = CallCard::fromJson(data).durationSeconds;
        // -1 can stand for "none" because negative durations are themselves read as none, so it
        // cannot be mistaken for a real value.
        QCOMPARE(read.value_or(-1), seconds);
        QCOMPARE(formatCallDurationLabel(read.value_or(0)), label);
    }

    void sessionIds()
    {
        const auto sessionOf = [](const QJsonObject &data) { return CallCard::fromJson(data).sessionId; };
        QCOMPARE(sessionOf({{"session_id", 12}}), std::optional<qint64>(12));
        // A session id is cut and not rounded: 12.9 gives 12, where a duration written as "12.6"
        // gives 13.
        QCOMPARE(sessionOf({{"session_id", 12.9}}), std::optional<qint64>(12));
        QCOMPARE(sessionOf({{"session_id", "34"}}), std::optional<qint64>(34));
        QCOMPARE(sessionOf({{"session_id", "x"}}), std::nullopt);
        QCOMPARE(sessionOf({}), std::nullopt);
    }

    // The incoming data wins field by field, and fields it lacks are kept from the existing data.
    // The status follows rules of its own: a final status is not reopened, and a call that shows
    // signs of being over becomes "ended" even if the incoming data says otherwise.
    void merges_data()
    {
        QTest::addColumn<QJsonObject>("existing");
        QTest::addColumn<QJsonObject>("incoming");
        QTest::addColumn<QJsonObject>("merged");
        QTest::newRow("end keeps the rest of the call") << QJsonObject{{"status", "ongoing"}, {"session_id", 4}, {"call_link", "x"}}
                                                       << QJsonObject{{"status", "ended"}}
                                                       << QJsonObject{{"status", "ended"}, {"session_id", 4}, {"call_link", "x"}};
        QTest::newRow("a missed video call stays one") << QJsonObject{{"status", "ongoing"}, {"type", "video"}, {"missed", true}}
                                                       << QJsonObject{{"status", "ended"}, {"duration", 8}}
                                                       << QJsonObject{{"status", "ended"}, {"type", "video"}, {"missed", true}, {"duration", 8}};
        QTest::newRow("incoming duration wins") << QJsonObject{{"status", "ongoing"}, {"duration", 99}}
                                                << QJsonObject{{"status", "ended"}, {"duration", 30}}
                                                << QJsonObject{{"status", "ended"}, {"duration", 30}};
        // "missed" is final, so a late "ongoing" changes neither the status nor the duration.
        QTest::newRow("final existing kept") << QJsonObject{{"status", "missed"}, {"duration", 12}} << QJsonObject{{"status", "ongoing"}}
                                             << QJsonObject{{"status", "missed"}, {"duration", 12}};
        // A duration on the existing side means that the call has already lasted and finished. The
        // merge therefore gives "ended", although neither side says so.
        QTest::newRow("lasted call ends") << QJsonObject{{"status", "calling"}, {"duration", 30}} << QJsonObject{{"status", "ongoing"}}
                                          << QJsonObject{{"status", "ended"}, {"duration", 30}};
        // Incoming data without a status ends a call that was still calling.
        QTest::newRow("empty ends") << QJsonObject{{"status", "calling"}} << QJsonObject{} << QJsonObject{{"status", "ended"}};
    }
    void merges()
    {
        QFETCH(QJsonObject, existing);
        QFETCH(QJsonObject, incoming);
        QFETCH(QJsonObject, merged);
        // The merge exists for typed cards and for raw JSON maps. Both are run on the same rows,
        // so a rule changed in one of them alone fails here.
        QCOMPARE(mergeCallCards(CallCard::fromJson(existing), CallCard::fromJson(incoming)), CallCard::fromJson(merged));
        QCOMPARE(mergeCallDataMaps(existing, incoming), merged);
    }

    void joinCodes_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("code"); // empty: none
        QTest::newRow("absolute") << "https://corvessa.com/calls/join/AbC9" << "AbC9";
        // The query is not part of the code: "k1?x=1" gives "k1".
        QTest::newRow("relative") << "/calls/join/k1?x=1" << "k1";
        QTest::newRow("relative without slash") << "calls/join/k2" << "k2";
        QTest::newRow("join last") << "https://corvessa.com/calls/join" << "";
        QTest::newRow("no join") << "https://corvessa.com/calls/7" << "";
        QTest::newRow("empty") << "" << "";
        // The code is a segment of the join request's path: dots would move the request.
        QTest::newRow("parent folder, slash encoded") << "/calls//join//%2F.." << "";
        // The segment right after "join" is the code, even with more path behind it. Here it is a
        // single dot, so the link is refused and "x" is not taken instead.
        QTest::newRow("same folder") << "https://corvessa.com/calls/join/./x" << "";
        // The check applies to the decoded segment, where "%2E%2E" is "..".
        QTest::newRow("parent folder, dots encoded") << "https://corvessa.com/calls/join/%2E%2E" << "";
        // Only a segment made up of dots is refused; leading dots in a longer code are kept.
        QTest::newRow("dots inside a code") << "https://corvessa.com/calls/join/..k3" << "..k3";
    }
    void joinCodes()
    {
        QFETCH(QString, link);
        QFETCH(QString, code);
        QCOMPARE(joinCodeFromCallLink(link, kOrigin).value_or(QString()), code);
    }

    // A remember made before anything was read back must not lose the keys of an earlier run.
    void dismissedKeysSurviveARestart()
    {
        TestSandbox sandbox;
        // Written before the object exists, as an earlier run would have left it.
        sandbox.prefs().setStringList(DismissedDeadCalls::kPreferenceKey, {QStringLiteral("c:old")});
        DismissedDeadCalls dismissed(sandbox.prefs(), kOrigin);
        // One call leaves two keys, "c:new1" from the link and "s:77" from the data. The session
        // id given as text ends up in the same form as a number would.
        dismissed.remember(QStringLiteral("/calls/join/new1"), CallCard::fromJson(QJsonObject{{"session_id", "77"}}));
        // Without a join code in the link the session is not remembered either, so 78 must be
        // missing from the stored keys.
        dismissed.remember(QStringLiteral("https://corvessa.com/calls/7"), CallCard::fromJson(QJsonObject{{"session_id", 78}})); // no code: nothing
        const QStringList stored = sandbox.prefs().getStringList(DismissedDeadCalls::kPreferenceKey).value_or(QStringList());
        // Compared as sets, because the order of the stored keys is not part of the rule.
        QCOMPARE(QSet<QString>(stored.begin(), stored.end()), (QSet<QString>{"c:old", "c:new1", "s:77"}));

        // A second object on the same preferences plays the restart. Either key is enough to
        // suppress a call: the first check has just a session, the second just a code written by
        // the earlier run.
        DismissedDeadCalls reopened(sandbox.prefs(), kOrigin);
        QVERIFY(reopened.suppresses(CallCard::fromJson({{"session_id", 77}})));
        QVERIFY(reopened.suppresses(CallCard::fromJson({{"call_link", "https://corvessa.com/calls/join/old"}})));
        QVERIFY(!reopened.suppresses(CallCard::fromJson({{"session_id", 78}, {"call_link", "https://corvessa.com/calls/join/other"}})));
    }

    void reconcileChecksTheThreeNewest()
    {
        TestSandbox sandbox;
        DismissedDeadCalls dismissed(sandbox.prefs(), kOrigin);
        FakeChatCallGateway gateway;
        QList<Message> messages;
        // Messages run from oldest to newest with sessions 101 to 105. The gateway would report
        // each of them as ended, so a message that stays "ongoing" shows that it was not asked
        // about.
        for (qint64 i = 1; i <= 5; ++i) {
            messages.append(callMessage(i, joinable(100 + i, QStringLiteral("code%1").arg(i))));
            gateway.statuses.insert(100 + i, QStringLiteral("ended"));
        }
        const QList<Message> result = await(reconcileStaleJoinableCallMessages(dismissed, gateway, messages));
        // Requests start at the newest message and stop after three.
        QCOMPARE(gateway.statusRequests, (QList<qint64>{105, 104, 103}));
        // Messages 3, 4 and 5 belong to sessions 103 to 105 and become "ended"; 1 and 2 keep their
        // status.
        for (qint64 i = 1; i <= 5; ++i)
            QCOMPARE(result.at(i - 1).parts.find<CallCard>()->status, i >= 3 ? QStringLiteral("ended") : QStringLiteral("ongoing"));
        QVERIFY(dismissed.keys().contains(QStringLiteral("c:code5")));
        QVERIFY(dismissed.keys().contains(QStringLiteral("s:103")));
        // Session 102 was not checked, so nothing is known about it and it must not be dismissed.
        QVERIFY(!dismissed.keys().contains(QStringLiteral("s:102")));
    }

    void reconcileKeepsLiveAndUnknownCalls()
    {
        TestSandbox sandbox;
        DismissedDeadCalls dismissed(sandbox.prefs(), kOrigin);
        FakeChatCallGateway gateway;
        // Session 1 is live and session 2 has no entry in the map, so that its status cannot be
        // learned. Neither may be changed: an unanswered question is no proof that a call is over.
        gateway.statuses.insert(1, QStringLiteral("active"));
        QJsonObject noLink{{"status", "calling"}, {"session_id", 3}};
        gateway.statuses.insert(3, QStringLiteral("ended"));
        // Message 4 has already ended, so it costs no request and does not use up one of the three
        // checks.
        const QList<Message> messages{callMessage(1, joinable(1, "a")), callMessage(2, joinable(2, "b")), callMessage(3, noLink),
                                      callMessage(4, QJsonObject{{"status", "ended"}, {"session_id", 4}})};
        const QList<Message> result = await(reconcileStaleJoinableCallMessages(dismissed, gateway, messages));
        QCOMPARE(gateway.statusRequests, (QList<qint64>{3, 2, 1})); // 2 is unreachable
        QCOMPARE(result.at(0), messages.at(0));
        QCOMPARE(result.at(1), messages.at(1));
        QCOMPARE(result.at(2).parts.find<CallCard>()->status, QStringLiteral("ended"));
        // A call without a link is remembered under the link its session would have had.
        QVERIFY(dismissed.keys().contains(QStringLiteral("c:3")));

        // Now both sessions are answered as running, and the list must come back equal to what
        // went in.
        gateway.statuses.insert(2, QStringLiteral("ongoing"));
        const QList<Message> live{callMessage(1, joinable(1, "a")), callMessage(2, joinable(2, "b"))};
        QCOMPARE(await(reconcileStaleJoinableCallMessages(dismissed, gateway, live)), live);
    }

    // The search prefers the later message in the list. A call is passed over if it is not
    // joinable, has no usable link, was dismissed, or belongs to another conversation.
    void newestJoinable_data()
    {
        QTest::addColumn<QList<Message>>("messages");
        QTest::addColumn<QVariant>("groupId");
        QTest::addColumn<qint64>("expected"); // 0: none
        const Message direct = callMessage(1, joinable(11, "d"));
        // The message has no group, but its call data says `is_group`. That alone keeps it out of
        // a one-to-one chat, so the older message 1 is found.
        const Message groupCallInDirect = callMessage(2, QJsonObject{{"status", "ongoing"}, {"is_group", true}, {"call_link", "/calls/join/g"}});
        QTest::newRow("one-to-one skips a group call") << QList<Message>{direct, groupCallInDirect} << QVariant() << qint64(1);
        QTest::newRow("ended is not joinable") << QList<Message>{callMessage(3, QJsonObject{{"status", "ended"}, {"call_link", "/calls/join/e"}})}
                                               << QVariant() << qint64(0);
        // A link of nothing but spaces counts as no link.
        QTest::newRow("blank link") << QList<Message>{callMessage(4, QJsonObject{{"status", "calling"}, {"call_link", "  "}})} << QVariant()
                                    << qint64(0);
        // Session 55 is the one that newestJoinable() remembers before it searches.
        QTest::newRow("dismissed session") << QList<Message>{callMessage(5, joinable(55, "x"))} << QVariant() << qint64(0);
        // Both messages are in group 31, but this call's data names group 8, and the data decides.
        // The newer message is therefore skipped in favour of 7. The text "8" also has to be read
        // as a number for that.
        const Message otherGroup = callMessage(6, QJsonObject{{"status", "ongoing"}, {"group_id", "8"}, {"call_link", "/calls/join/o"}}, 31);
        const Message ownGroup = callMessage(7, QJsonObject{{"status", "ongoing"}, {"group_id", 31}, {"call_link", "/calls/join/m"}}, 31);
        QTest::newRow("group skips another group's call") << QList<Message>{ownGroup, otherGroup} << QVariant(31) << qint64(7);
        // Call data that names no group is accepted in a group chat, though the message itself has
        // no group id either.
        QTest::newRow("group takes an unmarked call") << QList<Message>{direct} << QVariant(31) << qint64(1);
    }
    void newestJoinable()
    {
        QFETCH(QList<Message>, messages);
        QFETCH(QVariant, groupId);
        QFETCH(qint64, expected);
        TestSandbox sandbox;
        DismissedDeadCalls dismissed(sandbox.prefs(), kOrigin);
        // The code "dead" differs from the "x" of the dismissed row, so that row can be matched by
        // its session alone.
        dismissed.remember(QStringLiteral("/calls/join/dead"), CallCard::fromJson(QJsonObject{{"session_id", 55}}));
        const std::optional<qint64> group = groupId.isValid() ? std::optional<qint64>(groupId.toLongLong()) : std::nullopt;
        const std::optional<Message> found = newestJoinableActiveCallMessage(messages, dismissed, group);
        // Message ids in the rows start at 1, which leaves 0 free to mean that nothing was found.
        QCOMPARE(found ? found->id : 0, expected);
    }
};

// The Q_OBJECT class is defined in a .cpp, so its moc file has to be included below it.
CORVESSA_TEST(CallDataTest)
#include "tst_call_data.moc"

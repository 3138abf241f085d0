#include "calls_fixture.h"
#include "log_capture.h"
#include "stand_calls.h"
#include "test_registry.h"

#include <QJsonArray>

namespace {

// Where a signal row finds the manager: placing a call, or the callee of an invite (ringing, or
// answered with or without its media room up).
enum class CallRole { Caller, CalleeRinging, CalleeConnected, CalleeInRoom };

// A payload of the table: "$" as session id stands for the current session, "other" for another.
QJsonObject payloadFor(QJsonObject payload, qint64 session)
{
    // Only these two exact texts are replaced. A missing, numeric, padded or unreadable id passes
    // through as it is, so a row can show how the manager treats it. For session 900, "other"
    // becomes 1900.
    const QJsonValue id = payload.value("session_id");
    if (id == QJsonValue(QStringLiteral("$")))
        payload.insert("session_id", session);
    else if (id == QJsonValue(QStringLiteral("other")))
        payload.insert("session_id", session + 1000);
    return payload;
}

// Text that does not parse to a JSON object gives an empty object and no error, so a typing slip
// in a row shows up only as an answer without its fields.
QJsonObject answerOf(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

// Table cells travel from the _data function to the test as variants, which needs the enum known
// to Qt's meta-type system. The macro specializes a Qt template, so it has to stand at global
// scope, after the unnamed namespace is closed.
Q_DECLARE_METATYPE(CallRole)

// The call manager's machine against the stand-in's call world, on a virtual clock.
class CallManagerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startingACall_data()
    {
        QTest::addColumn<int>("status"); // of a replaced start answer; 0: the stand-in answers
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("peerBusy");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("message");
        QTest::newRow("placed") << 0 << QByteArray() << false << "CallState.calling" << "";
        QTest::newRow("callee busy") << 0 << QByteArray() << true << "CallState.ended" << "User is busy on another call. Try again later.";
        QTest::newRow("phone required, no words") << 422 << QByteArray(R"({"code":"caller_phone_required","message":""})") << false
                                                  << "CallState.ended" << "A phone number is required to place this call.";
        // The body decides here, not the status: a 500 that says busy gives the same words as a
        // callee who really is in another call.
        QTest::newRow("busy in the body") << 500 << QByteArray(R"({"call_status":"busy"})") << false << "CallState.ended"
                                          << "User is busy on another call. Try again later.";
        // The id may sit under "data", under another key, and as padded text: " 77 " must come out
        // as session 77.
        QTest::newRow("id as text under data") << 200 << QByteArray(R"({"data":{"call_session_id":" 77 "}})") << false << "CallState.calling" << "";
        QTest::newRow("no session id") << 200 << QByteArray(R"({"status":"success"})") << false << "CallState.ended"
                                       << "Failed to start call: Start call response missing session_id: [status]";
    }
    void startingACall()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(bool, peerBusy);
        QFETCH(QString, state);
        QFETCH(QString, message);
        CallsFixture f;
        if (status != 0)
            f.server.overrideRoute("POST", "/api/v1/calls/start", [status, answer](const StandRequest &) { return StandResponse::json(answerOf(answer), status); });
        if (peerBusy)
            QVERIFY(StandCallWorld::start(f.server, CallsFixture::kOther, QJsonObject{{"type", "voice"}, {"callee_id", CallsFixture::kPeer}}).session);
        // The task is started and watched instead of awaited, because an error then stays readable
        // in "failure" and one path serves both the rows that succeed and those that fail.
        const std::shared_ptr<PendingTask> start = startPending(f.manager().startCall(QStringLiteral("voice"), CallsFixture::kPeer));
        QTRY_VERIFY(start->done);
        QCOMPARE(f.states.last(), state);
        QCOMPARE(f.messages, message.isEmpty() ? QStringList() : QStringList{message});
        // The caller gets the same error: its text is the message, or what follows "Failed to start call: ".
        QCOMPARE(start->failure.has_value(), !message.isEmpty());
        // Every text ends with an empty one, so this check alone would pass for a missing error;
        // the comparison before it settles whether there is an error at all.
        QVERIFY(message.endsWith(start->failure.value_or(QString())));
        const QList<StandRequest> posts = f.requests("POST", "/calls/start");
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts.first().json(), (QJsonObject{{"type", "voice"}, {"callee_id", CallsFixture::kPeer}}));
        if (state == u"CallState.calling") {
            QVERIFY(f.manager().isCaller());
            if (status == 200)
                QCOMPARE(f.manager().currentSession()->id, 77);
            else
                QCOMPARE(f.server.world().calls.sessions.value(f.manager().currentSession()->id).value("status").toString(), QStringLiteral("pending"));
        } else {
            // A start that failed must not leave a session behind, whether the refusal came from
            // the service or from an answer without an id.
            QVERIFY(!f.manager().currentSession());
        }
    }

    // A second call while one rings is refused here, before anything is posted.
    void aSecondCallIsRefusedWhileOneRings()
    {
        CallsFixture f;
        f.manager().adoptIncomingSession(CallSession{.id = 900}, CallState::Ringing);
        const std::shared_ptr<PendingTask> start = startPending(f.manager().startCall(QStringLiteral("video"), CallsFixture::kPeer));
        QTRY_VERIFY(start->done);
        QCOMPARE(start->failure, std::optional<QString>(QStringLiteral("Please end your current call before starting a new one")));
        QCOMPARE(f.messages, QStringList{QStringLiteral("Please end your current call before starting a new one")});
        QVERIFY(f.requests("POST", "/calls/start").isEmpty());
        // The refusal must leave the ringing call alone: same state, same session 900, so the user
        // can still answer it.
        QCOMPARE(f.manager().state(), CallState::Ringing);
        QCOMPARE(f.manager().currentSession()->id, 900);
    }

    // Two delays follow each other here: the answer timeout at 60 s, which is counted in
    // "timeouts", and a further 2 s before the call is ended. A participant joining before the
    // first prevents both; one joining in between stops only the ending, so the last row has a
    // timeout but stays in connecting.
    void answerTimer_data()
    {
        QTest::addColumn<qint64>("untilEvent");
        QTest::addColumn<bool>("remoteJoins");
        QTest::addColumn<int>("timeouts");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("endsForNoAnswer");
        QTest::newRow("joined at 59 s: no timeout") << qint64(59'000) << true << 0 << "CallState.connecting" << false;
        QTest::newRow("fires at 60 s, ends at 62 s") << qint64(60'000) << false << 1 << "CallState.ended" << true;
        QTest::newRow("connecting within the 2 s: no end") << qint64(60'000) << true << 1 << "CallState.connecting" << false;
    }
    void answerTimer()
    {
        QFETCH(qint64, untilEvent);
        QFETCH(bool, remoteJoins);
        QFETCH(int, timeouts);
        QFETCH(QString, state);
        QFETCH(bool, endsForNoAnswer);
        CallsFixture f;
        const qint64 session = f.placeCall();
        f.sandbox.clock().advance(untilEvent);
        if (remoteJoins)
            f.manager().notifyRemoteParticipantJoined();
        // Stops one millisecond short of the second delay, so a call nobody joined stands at
        // 61'999 ms and must not have been ended yet. The single millisecond after it completes
        // 62'000. In the 59 s row the same steps reach 61'000, past the timeout that the joining
        // must have cancelled.
        f.sandbox.clock().advance(CallManager::kNoAnswerEndDelayMs - 1);
        QVERIFY(f.requests("POST", QStringLiteral("/calls/%1/end").arg(session)).isEmpty());
        f.sandbox.clock().advance(1);
        QCOMPARE(f.timeouts, timeouts);
        QCOMPARE(f.states.last(), state);
        if (endsForNoAnswer) {
            // The clock has already fired the timer, but the request it causes still has to
            // travel, hence the polling. The reason in the body has to be exactly "no_answer" and
            // nothing else may be sent with it.
            QTRY_COMPARE(f.requests("POST", QStringLiteral("/calls/%1/end").arg(session)).size(), 1);
            QCOMPARE(f.requests("POST", QStringLiteral("/calls/%1/end").arg(session)).first().json(), (QJsonObject{{"reason", "no_answer"}}));
            QCOMPARE(f.server.world().calls.sessions.value(session).value("status").toString(), QStringLiteral("ended"));
        } else {
            // Another full answer timeout passes on the virtual clock, so a timer that was left
            // running or started again would fire now. The real wait then gives a request sent by
            // mistake time to arrive.
            f.sandbox.clock().advance(CallManager::kAnswerTimeoutMs);
            QTest::qWait(20);
            QVERIFY(f.requests("POST", QStringLiteral("/calls/%1/end").arg(session)).isEmpty());
        }
    }

    // Each row sends one signal to a manager in the given role and names the state, the message
    // and whether the manager itself must post an end. Only a busy signal for the caller's current
    // session asks for that post; after the other signals that end the call, nothing may be sent.
    void signalRows_data()
    {
        QTest::addColumn<CallRole>("role");
        QTest::addColumn<QJsonObject>("payload");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("endRequest");
        using R = CallRole;
        // The session defaults to the current one. Passing a JSON null leaves the key out
        // altogether, which is how the row of a signal naming no call is built.
        const auto p = [](const char *key, const char *value, QJsonValue session = QStringLiteral("$")) {
            QJsonObject payload{{key, value}};
            if (!session.isNull())
                payload.insert("session_id", session);
            return payload;
        };
        QTest::newRow("callee rings") << R::Caller << p("action", "callee-ringing") << "CallState.ringing" << "" << false;
        QTest::newRow("callee rings, other call") << R::Caller << p("action", "callee-ringing", "other") << "CallState.calling" << "" << false;
        QTest::newRow("busy") << R::Caller << p("action", "busy") << "CallState.ended" << "User is busy on another call." << true;
        QTest::newRow("late busy of another call") << R::Caller << p("action", "busy", "other") << "CallState.calling" << "" << false;
        // A busy that names no session is ignored just like one for another call. Otherwise a late
        // signal from an earlier attempt could end the call being placed now.
        QTest::newRow("busy naming no call") << R::Caller << p("action", "busy", QJsonValue::Null) << "CallState.calling" << "" << false;
        // The padded "$" is not the placeholder payloadFor looks for, so the test body fills it in
        // beforehand. The manager then sees text such as " 501 " and must still match it to its
        // numeric session.
        QTest::newRow("busy, session as text") << R::Caller << p("action", "busy", " $ ") << "CallState.ended" << "User is busy on another call." << true;
        QTest::newRow("caller's cancel echo") << R::Caller << p("action", "cancel") << "CallState.ended" << "" << false;
        QTest::newRow("cancel of another call") << R::Caller << p("action", "cancel", "other") << "CallState.calling" << "" << false;
        QTest::newRow("livekit joined") << R::Caller << p("type", "livekit-joined") << "CallState.connecting" << "" << false;
        QTest::newRow("livekit joined, other call") << R::Caller << p("type", "livekit-joined", "other") << "CallState.calling" << "" << false;
        QTest::newRow("declined") << R::Caller << p("action", "declined") << "CallState.ended" << "Call declined" << false;
        QTest::newRow("ended, no answer") << R::Caller << QJsonObject{{"action", "ended"}, {"reason", "no_answer"}, {"session_id", "$"}}
                                         << "CallState.ended" << "No answer" << false;
        QTest::newRow("ended, declined") << R::Caller << QJsonObject{{"action", "ended"}, {"reason", "declined"}, {"session_id", "$"}}
                                         << "CallState.ended" << "Call declined" << false;
        QTest::newRow("ended unanswered") << R::Caller << p("action", "ended") << "CallState.ended"
                                          << "They couldn't take the call (declined, busy, or offline)." << false;
        QTest::newRow("invite reaching the caller") << R::Caller << p("action", "invite") << "CallState.calling" << "" << false;
        // An invite for the call already held must not restart it: a ringing callee stays ringing,
        // and in the next row an answered call stays connected.
        QTest::newRow("invite while ringing") << R::CalleeRinging << p("action", "invite") << "CallState.ringing" << "" << false;
        QTest::newRow("invite of an answered call") << R::CalleeConnected << p("action", "invite") << "CallState.connected" << "" << false;
        QTest::newRow("cancel while ringing") << R::CalleeRinging << p("action", "cancel") << "CallState.ended" << "" << false;
        // Cancel ends the callee's call only while it still rings. After answering, the same
        // signal is an echo and must not hang up.
        QTest::newRow("cancel echo while connected") << R::CalleeConnected << p("action", "cancel") << "CallState.connected" << "" << false;
        // The wording depends on whether the call was answered. With the media room up, an end
        // without a reason reads "The call ended", while the caller who was never answered gets
        // the longer text about declined, busy or offline.
        QTest::newRow("ended once answered") << R::CalleeInRoom << p("action", "ended") << "CallState.ended" << "The call ended" << false;
        QTest::newRow("busy reaching the callee") << R::CalleeRinging << p("action", "busy") << "CallState.ringing" << "" << false;
    }
    void signalRows()
    {
        QFETCH(CallRole, role);
        QFETCH(QJsonObject, payload);
        QFETCH(QString, state);
        QFETCH(QString, message);
        QFETCH(bool, endRequest);
        CallsFixture f;
        qint64 session = 0;
        if (role == CallRole::Caller) {
            session = f.placeCall();
        } else {
            session = 900;
            // Both answered roles start in connecting, since one participant joining moves the
            // manager just one step, to connected. Only CalleeInRoom then also reports the media
            // room as up.
            f.manager().adoptIncomingSession(CallSession{.id = session}, role == CallRole::CalleeRinging ? CallState::Ringing : CallState::Connecting);
            if (role != CallRole::CalleeRinging)
                f.manager().notifyRemoteParticipantJoined(); // connecting → connected
            if (role == CallRole::CalleeInRoom)
                f.manager().notifyLiveKitRoomConnected();
            await(f.manager().ensureSignalingSubscribed());
            // The signal is pushed to a channel, so it must not be sent before the manager's
            // subscription has reached the realtime side; without this wait it could go out with
            // nobody listening.
            QTRY_COMPARE(f.realtime().subscriberCount(CallsFixture::callChannel()), 1);
        }
        if (payload.value("session_id") == QJsonValue(QStringLiteral(" $ ")))
            payload.insert("session_id", QStringLiteral(" %1 ").arg(session));
        // Anything shown during the setup is dropped, so the comparison below covers the signal's
        // own message alone.
        f.messages.clear();
        f.signal(payloadFor(payload, session));
        QCOMPARE(callStateText(f.manager().state()), state);
        QCOMPARE(f.messages, message.isEmpty() ? QStringList() : QStringList{message});
        if (endRequest) {
            QTRY_COMPARE(f.requests("POST", QStringLiteral("/calls/%1/end").arg(session)).size(), 1);
        } else {
            QTest::qWait(20);
            QVERIFY(f.requests("POST", QStringLiteral("/calls/%1/end").arg(session)).isEmpty());
        }
    }

    // A group call listens on the channel of its group instead of the user's own. The unreadable
    // user "abc" is pushed before "7", so finding exactly one entry, 7, shows that the first was
    // dropped and not just late.
    void participantLeftNamesAUser()
    {
        CallsFixture f;
        f.manager().adoptIncomingSession(CallSession{.id = 900, .groupId = 31}, CallState::Connecting);
        await(f.manager().ensureSignalingSubscribed());
        const QString channel = QStringLiteral("private-group.31.call");
        QTRY_COMPARE(f.realtime().subscriberCount(channel), 1);
        for (const char *user : {"abc", "7"})
            f.realtime().push(channel, "CallSignal", QJsonObject{{"payload", QJsonObject{{"action", "participant-left"}, {"user_id", user}, {"session_id", 900}}}});
        QTRY_COMPARE(f.participantsLeft, QList<qint64>{7});
    }

    // What cannot be read leaves one log line and changes nothing.
    void badSignals_data()
    {
        QTest::addColumn<QJsonValue>("data");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("not JSON") << QJsonValue("not json {") << "Error handling call signal: the event is not a JSON map";
        QTest::newRow("payload a list") << QJsonValue(QJsonObject{{"payload", QJsonArray{1}}}) << "Error handling call signal: the payload is not a map";
        // A payload given as text is parsed first, so this row gets past the text and fails on
        // what is inside it, with the same log line as a real list.
        QTest::newRow("payload text of a list") << QJsonValue(QJsonObject{{"payload", "[1]"}}) << "Error handling call signal: the payload is not a map";
        QTest::newRow("no payload") << QJsonValue(QJsonObject{{"action", "busy"}}) << "Error handling call signal: the event has no payload";
        // The log quotes the payload as compact JSON. Qt keeps the keys of an object sorted, so
        // "action" comes before "session_id" whatever order the row uses.
        QTest::newRow("session abc") << QJsonValue(QJsonObject{{"payload", QJsonObject{{"action", "busy"}, {"session_id", "abc"}}}})
                                     << R"(Error handling call signal: no readable session_id in {"action":"busy","session_id":"abc"})";
    }
    void badSignals()
    {
        QFETCH(QJsonValue, data);
        QFETCH(QString, logLine);
        CallsFixture f;
        const qint64 session = f.placeCall();
        // Capturing starts after the call is placed, so the count covers only the lines written
        // from the push onwards.
        LogCapture log;
        f.realtime().push(CallsFixture::callChannel(), "CallSignal", data);
        // The checks that follow do not poll, so they depend on this step to let the pushed event
        // be handled first.
        f.marker();
        QCOMPARE(log.count(logLine), 1);
        QCOMPARE(f.manager().state(), CallState::Calling);
        QCOMPARE(f.manager().currentSession()->id, session);
        QVERIFY(f.messages.isEmpty());
        QTest::qWait(20);
        QVERIFY(f.requests("POST", QStringLiteral("/calls/%1/end").arg(session)).isEmpty());
    }

    // Ending never waits for the service; what the service refused is kept in the account's own
    // lists and tried again on the next focus.
    void pendingActionsAreRetried()
    {
        CallsFixture f;
        CallManager &calls = f.manager();
        const auto done = [](const StandRequest &) { return StandResponse::json(QJsonObject{{"status", "success"}}); };
        f.server.overrideRoute("POST", "/api/v1/calls/{id}/decline", done);
        // End and leave are refused while decline succeeds, so two of the three retry lists fill
        // up and the decline list has nothing to keep.
        f.server.failWith("POST", "/api/v1/calls/{id}/end", 503);
        f.server.failWith("POST", "/api/v1/calls/{id}/leave", 503);
        await(calls.endCall(QString(), 812));
        await(calls.leaveCall(815));
        const QString endKey = QStringLiteral("pending_end_call_ids.1");
        const QString leaveKey = QStringLiteral("pending_leave_call_ids.1");
        // The id is stored after endCall has already returned, hence the polling. The key ends in
        // the account's id and the value is a JSON list of ids as text.
        QTRY_COMPARE(f.sandbox.prefs().getString(endKey), std::optional<QString>(QStringLiteral("[\"812\"]")));
        QTRY_COMPARE(f.sandbox.prefs().getString(leaveKey), std::optional<QString>(QStringLiteral("[\"815\"]")));
        // The key without an account suffix must stay unused, or the entries would belong to
        // whoever signs in next.
        QVERIFY(!f.sandbox.prefs().contains(CallManager::kPendingEndKey));

        // A group call is only dismissed here; a one-to-one call is declined with the service.
        await(calls.declineCall(5, 812));
        await(calls.declineCall(std::nullopt, 813));
        QTRY_COMPARE(f.requests("POST", "/calls/813/decline").size(), 1);
        QVERIFY(f.requests("POST", "/calls/812/decline").isEmpty());

        // Another account signed in here retries its own lists, never these.
        f.sandbox.prefs().setInt(SessionKeys::userId, CallsFixture::kOther);
        f.server.clearOverrides();
        f.server.clearRequests();
        // Both routes would now accept a retry, so an empty request log shows that the other
        // account's retries sent nothing, not that they were refused.
        f.server.overrideRoute("POST", "/api/v1/calls/{id}/end", done);
        f.server.overrideRoute("POST", "/api/v1/calls/{id}/leave", done);
        await(calls.retryPendingEndCalls());
        await(calls.retryPendingLeaveCalls());
        QVERIFY(f.server.requests().isEmpty());

        f.sandbox.prefs().setInt(SessionKeys::userId, CallsFixture::kMe);
        // The entry "x" is no call id. It must be dropped without a request and must not keep 812
        // from being retried.
        f.sandbox.prefs().setString(endKey, QStringLiteral("[\"812\",\"x\"]"));
        await(calls.retryPendingEndCalls());
        await(calls.retryPendingLeaveCalls());
        await(calls.retryPendingDeclineCalls());
        QCOMPARE(f.requests("POST", "/calls/812/end").size(), 1);
        QCOMPARE(f.requests("POST", "/calls/815/leave").size(), 1);
        // One end and one leave make up the whole log, so the decline retry sent nothing. Once its
        // last entry is done, a list is removed from the preferences rather than stored empty.
        QCOMPARE(f.server.requests().size(), 2);
        QVERIFY(!f.sandbox.prefs().contains(endKey));
        QVERIFY(!f.sandbox.prefs().contains(leaveKey));
    }

    void aRetryKeepsWhatFailsAgain()
    {
        CallsFixture f;
        const QString endKey = QStringLiteral("pending_end_call_ids.1");
        f.sandbox.prefs().setString(endKey, QStringLiteral("[\"7\",\"8\"]"));
        // The refusal is chosen by path, so of calls 7 and 8 in the same retry only 8 fails. The
        // stored list must shrink to 8 alone.
        f.server.overrideRoute("POST", "/api/v1/calls/{id}/end", [](const StandRequest &r) {
            return r.path.contains(QStringLiteral("/8/")) ? StandResponse::error(503, QStringLiteral("Later")) : StandResponse::json(QJsonObject{});
        });
        await(f.manager().retryPendingEndCalls());
        QCOMPARE(f.sandbox.prefs().getString(endKey), std::optional<QString>(QStringLiteral("[\"8\"]")));
        // An empty list is left as it is.
        f.sandbox.prefs().setString(endKey, QStringLiteral("[]"));
        f.server.clearRequests();
        await(f.manager().retryPendingEndCalls());
        QCOMPARE(f.sandbox.prefs().getString(endKey), std::optional<QString>(QStringLiteral("[]")));
        QVERIFY(f.server.requests().isEmpty());
    }

    void aDisconnectedRoomEndsTheCallWithoutARequest()
    {
        CallsFixture f;
        const qint64 session = f.placeCall();
        // Reporting the participant twice is deliberate: the first report moves calling to
        // connecting, the second connecting to connected, as the recorded states show.
        f.manager().notifyRemoteParticipantJoined();
        f.manager().notifyRemoteParticipantJoined();
        f.manager().notifyLiveKitRoomDisconnected();
        QCOMPARE(f.states, (QStringList{"CallState.calling", "CallState.connecting", "CallState.connected", "CallState.ended"}));
        QVERIFY(!f.manager().currentSession());
        QTest::qWait(20);
        QVERIFY(f.requests("POST", QStringLiteral("/calls/%1/end").arg(session)).isEmpty());
        // From idle a remote participant means connected at once.
        CallsFixture idle;
        idle.manager().notifyRemoteParticipantJoined();
        QCOMPARE(idle.states, QStringList{"CallState.connected"});
    }
};

// The class has Q_OBJECT and lives in a .cpp, so the moc output has to be included after it, in
// this same file, or its meta-object code would be missing.
CORVESSA_TEST(CallManagerTest)
#include "tst_call_manager.moc"

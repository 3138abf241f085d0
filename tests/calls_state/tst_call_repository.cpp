/*
 * Checks how the call repository turns the service's answers into results, errors and user texts,
 * and how the helpers beside it read and write call data. The repository tests build a
 * RepositoryFixture, replace a route's answer, await the call or collect its error text, and then
 * look at the requests that went out. The helper tests need no service and go straight from an
 * input value to the expected result. Retry timing runs on the sandbox clock, so the waits of an
 * accept pass without real delay.
 */
#include "core/analytics/usage_actions.h"
#include "core/session/session_keys.h"
#include "features/calls/call_data.h"
#include "features/calls/call_duration_format.h"
#include "features/calls/call_repository.h"
#include "features/calls/call_signal_payload.h"
#include "features/calls/dismissed_dead_calls.h"
#include "log_capture.h"
#include "stand_api_fixture.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QTest>

namespace {

// The repository over the REST client, signed in as Ada at a fresh stand-in.
struct RepositoryFixture {
    StandApiFixture stand;
    UsageActions usage;
    // Declared last, so it is destroyed before the client, preferences and clock it was built
    // with. The pointer also lets a test drop the repository early, while one of its tasks is
    // still running.
    std::unique_ptr<CallRepository> repository;

    RepositoryFixture()
    {
        // The QtTest check macros return from the function they stand in and would not stop the
        // test that builds this fixture, so a server that cannot listen ends the whole run here.
        if (!stand.start())
            qFatal("the stand-in cannot listen");
        stand.sandbox.clock().setNow(QDateTime::currentDateTime());
        // The token and the stored user id have to name the same account, 1. The phone is stored
        // because a start without one posts nothing, which startNeedsAPhone shows by removing it
        // again.
        await(stand.api->saveToken(stand.server.world().issueToken(1)));
        stand.sandbox.prefs().setInt(SessionKeys::userId, 1);
        stand.sandbox.prefs().setString(SessionKeys::userPhone, QStringLiteral("0241234567"));
        repository = std::make_unique<CallRepository>(*stand.api, stand.sandbox.prefs(), stand.sandbox.clock(), stand.sandbox.secrets(), usage,
                                                      StorageUrlResolver());
    }

    // Takes the route without its API prefix, and may hold a placeholder such as {id} to cover all
    // calls at once. A later answer for the same route replaces the earlier one, which tests that
    // go through several answers rely on.
    void answer(const QString &method, const QString &route, int status, const QJsonValue &body)
    {
        stand.server.overrideRoute(method, QStringLiteral("/api/v1") + route, [status, body](const StandRequest &) { return StandResponse::json(body, status); });
    }
    [[nodiscard]] QList<StandRequest> requests(const QString &method, const QString &path) const
    {
        return stand.server.requestsTo(method, QStringLiteral("/api/v1") + path);
    }
};

// Runs a task to its end and gives its error text, or an empty text when it succeeded. A task
// still running after ten real seconds yields a text of its own, so a hang fails the comparison
// instead of blocking the run.
template <typename T>
QString failureOf(QCoro::Task<T> task)
{
    const std::shared_ptr<PendingTask> run = startPending(std::move(task));
    if (!QTest::qWaitFor([&run] { return run->done; }, 10000))
        return QStringLiteral("(still running)");
    return run->failure.value_or(QString());
}

} // namespace

// The call endpoints' answers turned into results and the user's texts, and the pure helpers
// around them (signal payloads, durations, ICE servers, connection errors).
class CallRepositoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("text");
        // The status alone settles this one: the service's own word "Busy" is not shown, and the
        // fixed sentence takes its place.
        QTest::newRow("409") << 409 << QJsonObject{{"message", "Busy"}} << "User is busy on another call. Try again later.";
        // For a missing phone the service's words win when there are any; an empty message falls
        // back to the fixed text. The row after it sends "Add one" and must get exactly that.
        QTest::newRow("422 callee phone, empty words") << 422 << QJsonObject{{"code", "callee_phone_required"}, {"message", ""}}
                                                       << "A phone number is required to place this call.";
        QTest::newRow("422 caller phone, the service's words") << 422 << QJsonObject{{"code", "caller_phone_required"}, {"message", "Add one"}} << "Add one";
        // Busy is recognised from the body even under a 500, in "status" here and in "reason" in
        // the next row.
        QTest::newRow("500 busy status") << 500 << QJsonObject{{"status", "busy"}} << "User is busy on another call. Try again later.";
        QTest::newRow("500 busy reason") << 500 << QJsonObject{{"reason", "busy"}} << "User is busy on another call. Try again later.";
        // An error with no special meaning keeps the service's message behind a general prefix, so
        // the user still learns what was wrong.
        QTest::newRow("422 other") << 422 << QJsonObject{{"message", "The type field must be voice or video."}}
                                   << "Failed to start call: The type field must be voice or video.";
    }
    void startFailures()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, body);
        QFETCH(QString, text);
        RepositoryFixture f;
        f.answer("POST", "/calls/start", status, body);
        const QString failure = failureOf(f.repository->startCall(QStringLiteral("voice"), 3, std::nullopt, std::nullopt));
        // Only the beginning is compared, so more text may follow the expected words; on a
        // mismatch the full error is printed.
        QVERIFY2(failure.startsWith(text), qPrintable(failure));
    }

    // Without a phone on file or in the profile, nothing is posted.
    void startNeedsAPhone()
    {
        RepositoryFixture f;
        f.stand.sandbox.prefs().remove(SessionKeys::userPhone);
        // A phone of nothing but blanks counts as none, so looking in the profile does not rescue
        // this start.
        f.answer("GET", "/me", 200, QJsonObject{{"data", QJsonObject{{"id", 1}, {"phone", "  "}}}});
        QCOMPARE(failureOf(f.repository->startCall(QStringLiteral("voice"), 3, std::nullopt, std::nullopt)),
                 QStringLiteral("Add a phone number to your Corvessa account before placing calls."));
        QVERIFY(f.requests("POST", "/calls/start").isEmpty());
        // A phone found in the profile is kept for the account.
        f.answer("GET", "/me", 200, QJsonObject{{"data", QJsonObject{{"id", 1}, {"phone", " 0241234567 "}}}});
        // The padded number comes back trimmed and is written to the preferences in that form,
        // replacing the entry removed at the start of the test.
        QCOMPARE(await(CurrentUserPhone::resolve(*f.stand.api, f.stand.sandbox.prefs())), QStringLiteral("0241234567"));
        QCOMPARE(f.stand.sandbox.prefs().getString(SessionKeys::userPhone), std::optional<QString>(QStringLiteral("0241234567")));
    }

    // The user's text depends on the status alone: a call that is gone, a conflict worth another
    // try, or anything else, where a server error and a dropped connection read the same. The
    // service's message "nope" must not appear in any of them.
    void joinTexts_data()
    {
        QTest::addColumn<int>("status"); // -1: the connection drops
        QTest::addColumn<QString>("text");
        QTest::newRow("404") << 404 << "This call is no longer available. It may have ended already.";
        QTest::newRow("410") << 410 << "This call is no longer available. It may have ended already.";
        QTest::newRow("409") << 409 << "Unable to join this call right now. Please try again.";
        QTest::newRow("500") << 500 << "Unable to join call. Check your connection and try again.";
        QTest::newRow("no answer") << -1 << "Unable to join call. Check your connection and try again.";
    }
    void joinTexts()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        RepositoryFixture f;
        if (status < 0)
            f.stand.server.dropConnection("GET", "/api/v1/calls/join/{code}");
        else
            f.answer("GET", "/calls/join/{code}", status, QJsonObject{{"message", "nope"}});
        QCOMPARE(failureOf(f.repository->joinCall(QStringLiteral("Ab9"))), text);
    }

    // The code goes out as one path segment, escaped once; an empty one sends nothing.
    void joinCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("rawPath"); // empty: nothing is sent
        QTest::newRow("plain, case kept") << "AbC9" << "/api/v1/calls/join/AbC9";
        // A code copied from a link may already be escaped. It is decoded before being escaped, so
        // "a%2Fb" goes out unchanged and not as "a%252Fb", and the plain "a/b" of the next row
        // ends up on the same path.
        QTest::newRow("escaped in the link") << "a%2Fb" << "/api/v1/calls/join/a%2Fb";
        QTest::newRow("a slash") << "a/b" << "/api/v1/calls/join/a%2Fb";
        QTest::newRow("empty") << "" << "";
        // Decoded, this is "..", which as a path segment would point at the parent route instead
        // of a code. Checking the text before decoding it would miss that.
        QTest::newRow("dot dot, escaped") << "%2E%2E" << "";
    }
    void joinCodes()
    {
        QFETCH(QString, code);
        QFETCH(QString, rawPath);
        RepositoryFixture f;
        (void)failureOf(f.repository->joinCall(code));
        QStringList sent;
        // The raw path is compared because a decoded one could not tell an escaped slash from a
        // real separator. All requests are listed, so an extra one fails the row too.
        for (const StandRequest &r : f.stand.server.requests())
            sent.append(r.rawPath);
        QCOMPARE(sent, rawPath.isEmpty() ? QStringList() : QStringList{rawPath});
    }

    void serverActions()
    {
        RepositoryFixture f;
        f.answer("POST", "/calls/{id}/end", 200, QJsonObject{});
        await(f.repository->endCall(5));
        await(f.repository->endCall(6, QStringLiteral("no_answer")));
        // Without a reason the request has no body at all, not an empty object or an empty reason.
        QVERIFY(f.requests("POST", "/calls/5/end").first().body.isEmpty());
        QCOMPARE(f.requests("POST", "/calls/6/end").first().json(), (QJsonObject{{"reason", "no_answer"}}));
        // The service's refusal of a group decline counts as done; other refusals are thrown.
        f.answer("POST", "/calls/{id}/decline", 422, QJsonObject{{"message", "Group calls do not use decline"}});
        // A thrown refusal would come out of this await, so getting past it is the check. The 500
        // that follows shows that other errors are not swallowed along with it.
        await(f.repository->declineCall(7));
        f.answer("POST", "/calls/{id}/decline", 500, QJsonObject{{"message", "Down"}});
        QVERIFY(failureOf(f.repository->declineCall(7)).startsWith(QStringLiteral("Failed to decline call: ")));
        // The status: 404 and 410 say ended, a failure says nothing.
        f.answer("GET", "/calls/{id}/status", 410, QJsonObject{});
        QCOMPARE(await(f.repository->fetchCallSessionStatus(8)), std::optional<QString>(QStringLiteral("ended")));
        f.answer("GET", "/calls/{id}/status", 503, QJsonObject{});
        // No value means the status is unknown. Reporting "ended" here would let a short outage of
        // the service pass for the end of a live call.
        QCOMPARE(await(f.repository->fetchCallSessionStatus(8)), std::nullopt);
        f.answer("GET", "/calls/{id}/status", 200, QJsonObject{{"call_status", "ongoing"}});
        QCOMPARE(await(f.repository->fetchCallSessionStatus(8)), std::optional<QString>(QStringLiteral("ongoing")));
    }

    // Accepting tries five times, after 0, 400, 900, 1800 and 3500 ms, then gives up quietly.
    void acceptRetries_data()
    {
        // "failures" is how many posts are refused before the route starts to accept, and "posts"
        // is how many must arrive. Nine refusals are more than there are tries, so that row runs
        // out after five.
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("posts");
        QTest::newRow("fourth failure, fifth try holds") << 4 << 5;
        QTest::newRow("always failing") << 9 << 5;
        QTest::newRow("first try holds") << 0 << 1;
    }
    void acceptRetries()
    {
        QFETCH(int, failures);
        QFETCH(int, posts);
        RepositoryFixture f;
        int seen = 0;
        QList<qint64> times;
        FakeClock &clock = f.stand.sandbox.clock();
        const qint64 start = clock.nowMs();
        // Each post notes the virtual time since the start, so the test checks when the tries
        // happen as well as how many there are.
        f.stand.server.overrideRoute("POST", "/api/v1/calls/{id}/join-call", [&](const StandRequest &) {
            times.append(clock.nowMs() - start);
            return ++seen <= failures ? StandResponse::error(503, QStringLiteral("Later")) : StandResponse::json(QJsonObject{});
        });
        LogCapture log;
        const std::shared_ptr<PendingTask> accept = startPending(f.repository->acceptIncomingCallSession(44));
        // Each failure is logged before the wait for the next try starts: then virtual time moves.
        const auto failedTries = [&log] {
            return std::count_if(log.lines().cbegin(), log.lines().cend(), [](const QString &l) { return l.contains(QStringLiteral("attempt failed")); });
        };
        // Entry 0 of the waits belongs to the first try, so after failure n the clock moves by
        // entry n. Advancing before the failure is logged could pass the time before the next wait
        // has begun, and that wait would then never end. After the fifth failure there is no
        // further wait, so the loop stops at four.
        for (int attempt = 1; attempt <= failures && attempt < static_cast<int>(CallRepository::kAcceptWaitsMs.size()); ++attempt) {
            QTRY_COMPARE(failedTries(), attempt);
            clock.advance(CallRepository::kAcceptWaitsMs.at(static_cast<size_t>(attempt)));
        }
        QTRY_VERIFY(accept->done);
        QCOMPARE(accept->failure, std::nullopt);
        QCOMPARE(seen, posts);
        // The waits add up: 400, then 400 + 900 = 1300, then + 1800 = 3100, then + 3500 = 6600.
        // The list is cut to the number of posts, so a first try that holds leaves only 0.
        const QList<qint64> expected = QList<qint64>{0, 400, 1300, 3100, 6600}.mid(0, posts);
        QCOMPARE(times, expected);
        QCOMPARE(f.requests("POST", "/calls/44/join-call").first().json().value("installation_id").toString().isEmpty(), false);
        // Running out of tries raises no error for the caller, so the log line is the only trace
        // of it. It must appear after five failures and must be absent when the fifth try holds.
        QCOMPARE(log.mentions(QStringLiteral("acceptIncomingCallSession(44) failed after retries: ")), failures >= 5);
    }

    // The program ends (or the user signs out) while an accept waits for its next try: the tries
    // stop there, and nothing more reaches the service.
    void acceptStopsWhenTheRepositoryGoes()
    {
        RepositoryFixture f;
        int seen = 0;
        f.stand.server.overrideRoute("POST", "/api/v1/calls/{id}/join-call", [&](const StandRequest &) {
            ++seen;
            return StandResponse::error(503, QStringLiteral("Later"));
        });
        const std::shared_ptr<PendingTask> accept = startPending(f.repository->acceptIncomingCallSession(44));
        QTRY_COMPARE(seen, 1);
        // Destroys the repository while its task is still under way, so whatever the task does
        // from here on must not touch the repository again.
        f.repository.reset();
        FakeClock &clock = f.stand.sandbox.clock();
        // Passes through all the waits, 6600 ms together, which would wake every try still to
        // come. The task must then be done rather than hang, and the count must stay at one post.
        for (const int waitMs : CallRepository::kAcceptWaitsMs)
            clock.advance(waitMs);
        QTRY_VERIFY(accept->done);
        QCOMPARE(seen, 1);
    }

    void callLogsSkipAnUnreadableRow()
    {
        RepositoryFixture f;
        // This row is readable but untidy: the duration is text with a fraction, and the other
        // user has no name. It must load with 41.5 rounded up to 42 seconds and the name
        // "Unknown".
        const QJsonObject good{{"id", 1}, {"type", "video"}, {"duration", "41.5"}, {"is_missed", false}, {"created_at", "2026-12-01T10:00:00Z"},
                               {"other_user", QJsonObject{{"id", 3}, {"avatar_path", "a/3.png"}}}};
        // The text "true" is not accepted where a boolean belongs. That costs this row alone, and
        // the log has to name the field so the gap can be traced.
        const QJsonObject bad{{"id", 2}, {"is_missed", "true"}, {"created_at", "2026-12-01T11:00:00Z"}};
        const QJsonObject group{{"id", 3}, {"created_at", "2026-12-01T12:00:00Z"}, {"group", QJsonObject{{"id", 31}}}};
        f.answer("GET", "/calls", 200, QJsonObject{{"data", QJsonArray{good, bad, group}}});
        LogCapture log;
        const QList<CallLog> logs = await(f.repository->getCallLogs());
        QCOMPARE(logs.size(), 2);
        QCOMPARE(logs.at(0).type, QStringLiteral("video"));
        QCOMPARE(logs.at(0).formattedDuration(), QStringLiteral("42s"));
        QCOMPARE(logs.at(0).otherUser->name, QStringLiteral("Unknown"));
        QCOMPARE(logs.at(0).createdAt.timeSpec(), Qt::UTC);
        // The group row moves up to index 1 because the unreadable one between them is left out
        // and the order is kept. A group without a name gets a general label.
        QCOMPARE(logs.at(1).group->name, QStringLiteral("Group call"));
        QVERIFY(log.mentions(QStringLiteral("is_missed")));
        // One bad row is skipped, but a failed request is an error; returning an empty list
        // instead would look like a user without any calls.
        f.stand.server.failWith("GET", "/api/v1/calls", 500);
        QVERIFY(failureOf(f.repository->getCallLogs()).startsWith(QStringLiteral("Failed to load call logs: ")));
    }

    void theStandInsCallHistory()
    {
        RepositoryFixture f;
        await(f.repository->startCall(QStringLiteral("video"), 3, std::nullopt, std::nullopt));
        const QList<CallLog> logs = await(f.repository->getCallLogs());
        QCOMPARE(logs.size(), 1);
        QVERIFY(logs.first().isOutgoing);
        QCOMPARE(logs.first().otherUser->id, 3);
        QCOMPARE(logs.first().createdAt.timeSpec(), Qt::UTC);
    }

    // The two default servers come first in every result, and usable entries of the answer follow
    // them. An answer that is no map, or one with nothing usable in it, therefore still gives a
    // working list.
    void iceServers_data()
    {
        QTest::addColumn<QJsonValue>("answer");
        QTest::addColumn<QStringList>("keys"); // each server's urls joined with "|"
        const QStringList defaults{"stun:stun.l.google.com:19302", "stun:stun.cloudflare.com:3478"};
        QTest::newRow("not a map") << QJsonValue("x") << defaults;
        QTest::newRow("stun list with one empty url") << QJsonValue(QJsonObject{{"config", QJsonObject{{"stun", QJsonArray{QJsonObject{{"urls", QJsonArray{""}}}}}}}})
                                                      << defaults;
        // Urls are trimmed before they are compared, so " turn:a " and "turn:a" are the same and
        // both entries have one key. The first entry is kept, with its username u1 and credential
        // c1.
        QTest::newRow("two turns with one url list") << QJsonValue(QJsonObject{{"config", QJsonObject{{"turn", QJsonArray{
                                                             QJsonObject{{"urls", QJsonArray{" turn:a ", "turn:b"}}, {"username", "u1"}, {"credential", "c1"}},
                                                             QJsonObject{{"urls", QJsonArray{"turn:a", "turn:b"}}, {"username", "u2"}}}}}}})
                                                     << defaults + QStringList{"turn:a|turn:b"};
        // Of these four entries only the last adds anything: the first repeats a default, the
        // second has no urls and the third is a number. Urls may also be a single text instead of
        // a list, as the last one shows.
        QTest::newRow("a default repeated, empty entries") << QJsonValue(QJsonObject{{"config", QJsonObject{{"stun", QJsonArray{
                                                                  QJsonObject{{"urls", "stun:stun.l.google.com:19302"}}, QJsonObject{}, 5, QJsonObject{{"urls", " stun:x "}}}}}}})
                                                           << defaults + QStringList{"stun:x"};
    }
    void iceServers()
    {
        QFETCH(QJsonValue, answer);
        QFETCH(QStringList, keys);
        const RtcConfiguration configuration = rtcConfigurationFromAnswer(answer);
        QStringList seen;
        for (const IceServer &server : configuration.iceServers)
            seen.append(server.urls.join(u'|'));
        QCOMPARE(seen, keys);
        // Merging two entries must not mix their logins. The second has a username but no
        // credential, so ending up with u2 would leave the server without a matching pair.
        if (keys.contains(QStringLiteral("turn:a|turn:b"))) {
            QCOMPARE(configuration.iceServers.last().username, std::optional<QString>(QStringLiteral("u1")));
            QCOMPARE(configuration.iceServers.last().credential, std::optional<QString>(QStringLiteral("c1")));
        }
    }

    // Errors are recognised by words inside their text, and the first three rows each get a fixed
    // explanation. Text that matches nothing is shown as it is, up to a limit.
    void connectErrors_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("ice") << "MediaConnectException: ICE connectivity check failed"
                             << "Could not establish a media connection (ICE). Check firewall/VPN, or ask an admin to enable TURN on the LiveKit server.";
        QTest::newRow("403") << "Server said 403" << "Call credentials expired. Leave and join the call again.";
        QTest::newRow("socket") << "WebSocket closed" << "Could not reach the call server. Check your internet connection.";
        QTest::newRow("160 kept") << QString(160, u'x') << QString(160, u'x');
        // The limit is 160 characters, but a longer text is cut to 157 and given a one-character
        // ellipsis, so 161 characters come out as 158.
        QTest::newRow("161 cut") << QString(161, u'y') << QString(157, u'y') + QStringLiteral("…");
    }
    void connectErrors()
    {
        QFETCH(QString, error);
        QFETCH(QString, text);
        QCOMPARE(friendlyLiveKitConnectError(error), text);
    }

    // The number of seconds feeds two formats. The label writes "59s" below a minute and minutes
    // with seconds from 60 on, without ever using hours; the other always has two digits per part
    // and adds hours once there are any.
    void durations_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<qint64>("seconds"); // -1: none
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("hms");
        QTest::newRow("42") << QJsonValue(42) << qint64(42) << "42s" << "00:42";
        QTest::newRow("41.5 rounds up") << QJsonValue(41.5) << qint64(42) << "42s" << "00:42";
        // Text is read as far as its digits go, so 12 survives the rest. Text that starts with no
        // digit, or with a minus sign, gives no duration.
        QTest::newRow("12.x") << QJsonValue("12.x") << qint64(12) << "12s" << "00:12";
        QTest::newRow("-3") << QJsonValue(-3) << qint64(-1) << "" << "00:00";
        QTest::newRow("text -5") << QJsonValue("-5") << qint64(-1) << "" << "00:00";
        QTest::newRow("blanks around 90") << QJsonValue(" 90 ") << qint64(90) << "1:30" << "01:30";
        QTest::newRow("59") << QJsonValue(59) << qint64(59) << "59s" << "00:59";
        QTest::newRow("60") << QJsonValue(60) << qint64(60) << "1:00" << "01:00";
        QTest::newRow("3599") << QJsonValue(3599) << qint64(3599) << "59:59" << "59:59";
        // 3725 is 62 times 60 plus 5, hence "62:05" in the label, and one hour, two minutes and
        // five seconds in the other format.
        QTest::newRow("3725") << QJsonValue(3725) << qint64(3725) << "62:05" << "01:02:05";
        QTest::newRow("no digits") << QJsonValue("abc") << qint64(-1) << "" << "00:00";
        QTest::newRow("empty") << QJsonValue("") << qint64(-1) << "" << "00:00";
    }
    void durations()
    {
        QFETCH(QJsonValue, value);
        QFETCH(qint64, seconds);
        QFETCH(QString, label);
        QFETCH(QString, hms);
        const std::optional<qint64> read = parseCallDurationSeconds(value);
        QCOMPARE(read.value_or(-1), seconds);
        // A missing duration is formatted as zero, which makes the label empty and the other
        // format "00:00". That is why the rows with -1 expect those two texts.
        QCOMPARE(formatCallDurationLabel(read.value_or(0)), label);
        QCOMPARE(formatCallDurationHms(read.value_or(0)), hms);
    }

    // Both the event and the payload inside it may arrive as a map or as JSON text, and all forms
    // must lead to the same action and session.
    void signalPayloads_data()
    {
        QTest::addColumn<QJsonValue>("event");
        QTest::addColumn<QString>("action");
        QTest::addColumn<qint64>("session"); // -1: none
        const QJsonObject map{{"action", "ended"}, {"session_id", 42}};
        QTest::newRow("payload a map") << QJsonValue(QJsonObject{{"payload", map}}) << "ended" << qint64(42);
        QTest::newRow("payload JSON text") << QJsonValue(QJsonObject{{"payload", R"({"action":"ended","session_id":"42"})"}}) << "ended" << qint64(42);
        // A fraction in a session id is cut off, not rounded: 42.7 is session 42, whereas a
        // duration of 41.5 seconds becomes 42.
        QTest::newRow("event JSON text") << QJsonValue(R"({"payload":{"action":"ended","session_id":42.7}})") << "ended" << qint64(42);
        // An unreadable id does not spoil the payload: the action can still be read and the
        // session is simply missing. What to do about that is left to the code using it.
        QTest::newRow("session abc") << QJsonValue(QJsonObject{{"payload", QJsonObject{{"action", "busy"}, {"session_id", "abc"}}}}) << "busy" << qint64(-1);
        QTest::newRow("action not text") << QJsonValue(QJsonObject{{"payload", QJsonObject{{"action", 5}}}}) << "" << qint64(-1);
    }
    void signalPayloads()
    {
        QFETCH(QJsonValue, event);
        QFETCH(QString, action);
        QFETCH(qint64, session);
        const CallSignalPayload::Read read = CallSignalPayload::fromEvent(event);
        QVERIFY(read.payload);
        QCOMPARE(read.payload->action(), action);
        QCOMPARE(read.payload->sessionId().value_or(-1), session);
    }

    // The signals are compared as text because parsing them into a Qt object would sort the keys
    // and hide a change of order. Session ids are written as text, quotes in a name are escaped,
    // and a signal without a requester name leaves that key out.
    void sentSignalsKeepTheirKeyOrder()
    {
        const QString ringing = QStringLiteral("{\"session_id\":\"501\",\"action\":\"callee-ringing\"}");
        const QString joined = QStringLiteral("{\"session_id\":\"501\",\"type\":\"livekit-joined\"}");
        const QString request = QStringLiteral("{\"type\":\"video-upgrade-request\",\"session_id\":\"7\",\"requester_name\":\"Ada \\\"A\\\"\"}");
        const QString declined = QStringLiteral("{\"type\":\"video-upgrade-declined\",\"session_id\":\"7\"}");
        QCOMPARE(CallSignalPayload::calleeRinging(501), ringing);
        QCOMPARE(CallSignalPayload::liveKitJoined(501), joined);
        QCOMPARE(CallSignalPayload::videoSwitch(QStringLiteral("video-upgrade-request"), 7, QStringLiteral("Ada \"A\"")), request);
        QCOMPARE(CallSignalPayload::videoSwitch(QStringLiteral("video-upgrade-declined"), 7), declined);
        // What the service relays is the text as sent.
        RepositoryFixture f;
        f.answer("POST", "/calls/{id}/signal", 200, QJsonObject{});
        await(f.repository->sendSignal(501, CallSignalPayload::calleeRinging(501)));
        // The payload travels as one string inside the request's JSON, so its key order survives
        // the trip, which a nested object would not ensure.
        QCOMPARE(f.requests("POST", "/calls/501/signal").first().json().value("payload").toString(), CallSignalPayload::calleeRinging(501));
    }

    // The dead-call memory keeps the newest 500 keys, here and in the stored list.
    void dismissedKeysAreCapped()
    {
        TestSandbox sandbox;
        DismissedDeadCalls dismissed(sandbox.prefs(), QStringLiteral("https://corvessa.com"));
        // Each card leaves two keys, one for its link and one for its session, so 260 cards make
        // 520. The cap of 500 drops the oldest 20, which are both keys of cards 1 to 10.
        for (int i = 1; i <= 260; ++i)
            dismissed.remember(QStringLiteral("/calls/join/k%1").arg(i), CallCard::fromJson(QJsonObject{{"session_id", i}}));
        QCOMPARE(dismissed.keys().size(), DismissedDeadCalls::kMaxKeys);
        const QStringList stored = sandbox.prefs().getStringList(DismissedDeadCalls::kPreferenceKey).value_or(QStringList());
        QCOMPARE(stored.size(), DismissedDeadCalls::kMaxKeys);
        QCOMPARE(stored.last(), QStringLiteral("s:260"));
        // A second instance over the same preferences knows only what was stored, so it shows that
        // the list survives a restart.
        DismissedDeadCalls reopened(sandbox.prefs(), QStringLiteral("https://corvessa.com"));
        QVERIFY(reopened.suppresses(CallCard::fromJson(QJsonObject{{"session_id", 260}})));
        QVERIFY(!reopened.suppresses(CallCard::fromJson(QJsonObject{{"session_id", 1}, {"call_link", "/calls/join/k1"}})));
        // Card 11 is the oldest one left, and its link alone is enough to recognise it. Card 1 was
        // dropped with both its keys, so neither its link nor its session hides it any more.
        QVERIFY(reopened.suppresses(CallCard::fromJson(QJsonObject{{"call_link", "/calls/join/k11"}})));
    }

    // A decline, or the reason "no_answer", settles the text by itself; the first row says
    // declined even though the call counts as answered. Only an end without a reason depends on
    // whether it was answered.
    void endTexts_data()
    {
        QTest::addColumn<QJsonObject>("payload");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("text");
        QTest::newRow("declined") << QJsonObject{{"action", "declined"}} << true << "Call declined";
        QTest::newRow("no answer") << QJsonObject{{"action", "ended"}, {"reason", "no_answer"}} << false << "No answer";
        QTest::newRow("answered") << QJsonObject{{"action", "ended"}} << true << "The call ended";
        QTest::newRow("unanswered") << QJsonObject{{"action", "ended"}} << false << "They couldn't take the call (declined, busy, or offline).";
    }
    void endTexts()
    {
        QFETCH(QJsonObject, payload);
        QFETCH(bool, answered);
        QFETCH(QString, text);
        QCOMPARE(CallSignalPayload::fromMap(payload).callerMessageForCallEnd(answered), text);
    }
};

CORVESSA_TEST(CallRepositoryTest)
#include "tst_call_repository.moc"

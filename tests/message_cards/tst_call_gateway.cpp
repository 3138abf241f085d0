/*
 * Runs the real call gateway over HTTP against a local test server, to check which requests a join
 * makes, which text a failure shows, and when a call is remembered as dead. The server starts
 * once, while init() clears its routes and requests and builds a fresh key store, container and
 * gateway. A test first sets the server's answers, then joins through joinFailure() or asks for a
 * status, and finally looks at the gateway's session, the recorded requests or the dismissed keys.
 */
#include "core/api/api_exception.h"
#include "core/providers/core_providers.h"
#include "features/calls/chat_call_gateway.h"
#include "features/calls/dismissed_dead_calls.h"
#include "stand_api_fixture.h"
#include "test_registry.h"
#include "test_support.h"

#include <QTest>

namespace {

StandResponse answer(int status, const QJsonObject &body)
{
    return StandResponse::json(body, status);
}

} // namespace

// The gateway on the REST client: the join request of a call link and the session status, with
// the service's answers played by the stand-in.
class CallGatewayTest : public QObject {
    Q_OBJECT

    StandApiFixture _stand;
    std::unique_ptr<DismissedDeadCalls> _dismissed;
    std::unique_ptr<ProviderContainer> _container;
    // Owned by the container. init() reads it again after replacing the container, because the old
    // pointer is of no use then.
    ChatCallGateway *_gateway = nullptr;

    // Joins through `link` and returns the failure text, or an empty string on success. The call
    // data has session 71 whatever the link is, which is where the "s:71" key in failures() comes
    // from.
    QString joinFailure(const QString &link)
    {
        const std::shared_ptr<PendingTask> run = startPending(_gateway->joinCallFromChatLink(link, CallCard::fromJson(QJsonObject{{"session_id", 71}})));
        // The wait runs the event loop, which the reply needs in order to arrive. A join that
        // takes over ten seconds returns a text that matches no expected failure, so the
        // comparison fails instead of hanging.
        if (!QTest::qWaitFor([&] { return run->done; }, 10000))
            return QStringLiteral("(still running)");
        return run->failure.value_or(QString());
    }

private slots:
    void initTestCase() { QVERIFY(_stand.start()); }

    // Qt Test calls this before each data row as well as each test, so keys or routes from one row
    // of failures() cannot affect the next.
    void init()
    {
        _stand.server.clearOverrides();
        _stand.server.clearRequests();
        _stand.sandbox.prefs().clear();
        _dismissed = std::make_unique<DismissedDeadCalls>(_stand.sandbox.prefs(), QStringLiteral("https://corvessa.com"));
        _stand.sandbox.env().loadFromText(_stand.server.envFileText()); // the call manager's realtime link reads it
        _container = std::make_unique<ProviderContainer>();
        _stand.sandbox.install(*_container);
        // Overrides have to be in place before the gateway is read below, since it is built from
        // these providers.
        _container->overrideWithValue(apiServiceProvider, *_stand.api);
        _container->overrideWithValue(dismissedDeadCallKeysProvider, *_dismissed);
        _gateway = &_container->read(chatCallGatewayProvider);
    }

    void joinsByTheCodeOfTheLink()
    {
        // The route's `{code}` takes any code; the check of the recorded requests further down
        // proves that "Ab9" arrived with its case unchanged.
        _stand.server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/v1/calls/join/{code}"),
                                    [](const StandRequest &) { return answer(200, {{"status", "success"}, {"session_id", 71}}); });
        _stand.server.overrideRoute(QStringLiteral("POST"), QStringLiteral("/api/v1/calls/{id}/join-call"), [](const StandRequest &) { return answer(200, {}); });
        QCOMPARE(joinFailure(QStringLiteral("/calls/join/Ab9")), QString());
        QCOMPARE(_gateway->currentSession()->id, 71); // the joined call is the current one
        QVERIFY(_gateway->userIsBusyInCall());
        const QList<StandRequest> joins = _stand.server.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/v1/calls/join/Ab9"));
        QCOMPARE(joins.size(), 1);
        // A successful join must not leave the call marked as dead.
        QVERIFY(_dismissed->keys().isEmpty());
    }

    void failures_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("dismissed");
        // The link fails before the answer matters, so the text is about its format and not the
        // "Failed to join call" of an unusable answer.
        QTest::newRow("no join segment") << "https://corvessa.com/calls/7" << 200 << QJsonObject{} << "Invalid call link format" << false;
        // HTTP 200 is not enough: the body needs the status "success" and, as the next row shows,
        // a session id.
        QTest::newRow("not a success") << "/calls/join/x1" << 200 << QJsonObject{{"status", "error"}} << "Failed to join call" << false;
        QTest::newRow("no session") << "/calls/join/x1" << 200 << QJsonObject{{"status", "success"}} << "Failed to join call" << false;
        // The server's message is kept and extended, and this is the one row that dismisses the
        // call, because it says that the call is over.
        QTest::newRow("over") << "/calls/join/x1" << 410 << QJsonObject{{"message", "This call is no longer available"}}
                              << "This call is no longer available. It may have ended already." << true;
        // Here the server's own text is replaced by a general one. The call is still running, so
        // it must stay joinable and is not dismissed.
        QTest::newRow("busy") << "/calls/join/x1" << 409 << QJsonObject{{"message", "You are in another call"}}
                              << "Unable to join this call right now. Please try again." << false;
    }
    void failures()
    {
        QFETCH(QString, link);
        QFETCH(int, status);
        QFETCH(QJsonObject, body);
        QFETCH(QString, failure);
        QFETCH(bool, dismissed);
        _stand.server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/v1/calls/join/{code}"),
                                    [status, body](const StandRequest &) { return answer(status, body); });
        QCOMPARE(joinFailure(link), failure);
        // Both keys are set together or not at all: "c:x1" comes from the link and "s:71" from the
        // call data.
        QCOMPARE(_dismissed->keys().contains(QStringLiteral("c:x1")), dismissed);
        QCOMPARE(_dismissed->keys().contains(QStringLiteral("s:71")), dismissed);
    }

    void sessionStatus()
    {
        // The status sits inside "data". Session 5 is answered as active and other sessions as
        // ended, so mixing up the ids would show.
        _stand.server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/v1/calls/{id}/status"),
                                    [](const StandRequest &r) { return answer(200, {{"data", QJsonObject{{"status", r.path.endsWith(QStringLiteral("/5/status")) ? "active" : "ended"}}}}); });
        QCOMPARE(await(_gateway->fetchCallSessionStatus(5)), std::optional<QString>(QStringLiteral("active")));
        QCOMPARE(await(_gateway->fetchCallSessionStatus(6)), std::optional<QString>(QStringLiteral("ended")));
        _stand.server.failWith(QStringLiteral("GET"), QStringLiteral("/api/v1/calls/{id}/status"), 500);
        // A server error has to be thrown, not returned as an empty status, even for session 5
        // that was answered a moment ago.
        QVERIFY_THROWS_EXCEPTION(ApiException, await(_gateway->fetchCallSessionStatus(5)));
    }
};

CORVESSA_TEST(CallGatewayTest)
#include "tst_call_gateway.moc"

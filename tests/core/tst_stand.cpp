#include "stand_server.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QWebSocket>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

namespace {
// A status of 0 means that no HTTP status arrived, as with a dropped connection; the network error
// then tells more.
struct Answer {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

// Sends one request and blocks until it finishes or 5 seconds pass. An empty token means no
// Authorization header, which is how the tests ask as somebody not signed in.
Answer send(QNetworkAccessManager &nam, const QString &method, const QString &url, const QByteArray &body = {}, const QByteArray &token = {})
{
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token);
    QNetworkReply *reply = nam.sendCustomRequest(request, method.toLatin1(), body);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // Waiting runs the event loop, which the reply needs to make progress. The result is not
    // checked here: after a time-out the missing status attribute converts to 0, so a caller
    // comparing the status fails.
    finished.wait(5000);
    Answer a{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(), reply->error()};
    reply->deleteLater();
    return a;
}
} // namespace

class StandTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before every test function and every data row.
    void init()
    {
        _server = std::make_unique<StandServer>();
        QVERIFY(_server->start() > 0);
    }

    void signInFlowAndProfile()
    {
        QNetworkAccessManager nam;
        const QString base = _server->apiBaseUrl();
        QCOMPARE(send(nam, "POST", base + "/auth/phone", R"({"phone":"0241234567"})").status, 200);
        // A wrong code is refused without ending the sign-in: the right code is accepted next with
        // no new call to the phone step.
        QCOMPARE(send(nam, "POST", base + "/auth/verify", R"({"phone":"0241234567","code":"000000"})").status, 422);
        const Answer ok = send(nam, "POST", base + "/auth/verify", R"({"phone":"0241234567","code":"123456"})");
        QCOMPARE(ok.status, 200);
        const QJsonObject body = QJsonDocument::fromJson(ok.body).object();
        const QByteArray token = body.value("token").toString().toUtf8();
        QVERIFY(!token.isEmpty());
        QCOMPARE(body.value("user").toObject().value("id").toInt(), 1);

        // The profile is asked for without the token first, to show that the token makes the
        // difference.
        QCOMPARE(send(nam, "GET", base + "/me").status, 401);
        const Answer me = send(nam, "GET", base + "/me", {}, token);
        QCOMPARE(me.status, 200);
        QCOMPARE(QJsonDocument::fromJson(me.body).object().value("phone").toString(), QStringLiteral("0241234567"));
        // "who" names whom a program is signed in as: the user "/me" answered.
        const Answer who = send(nam, "POST", _server->origin() + "/stand/control", R"({"command":"who"})");
        // Five requests were sent before this one, yet the expected count is 1: the sign-in calls
        // and the refused "/me" do not add to it.
        QCOMPARE(QJsonDocument::fromJson(who.body).object().value("message").toString(), QStringLiteral("Ada Demo (user 1): 1 requests, /me answered 1 time(s)"));
        // "revoke-sessions" plays a service that lost its sessions: the same token is refused.
        const Answer revoked = send(nam, "POST", _server->origin() + "/stand/control", R"({"command":"revoke-sessions"})");
        QVERIFY(QJsonDocument::fromJson(revoked.body).object().value("message").toString().endsWith(QStringLiteral(" session(s) revoked")));
        QCOMPARE(send(nam, "GET", base + "/me", {}, token).status, 401);
    }

    void phoneNumbersReachTheirUser_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<bool>("openSignup");
        QTest::addColumn<int>("userId"); // 0: refused
        // The first three rows write the same number in different ways, and all must lead to user
        // 2.
        QTest::newRow("national form") << "0551234567" << false << 2;
        QTest::newRow("without the 0") << "551234567" << false << 2;
        QTest::newRow("international form") << "+233 55 123 4567" << false << 2;
        QTest::newRow("unknown number refused") << "0551234568" << false << 0;
        QTest::newRow("short number refused") << "05512345" << false << 0;
        // The world starts with three users, so the first newcomer gets id 4.
        QTest::newRow("unknown number signs up when open") << "0551234568" << true << 4;
        QTest::newRow("open sign-up still finds a demo user") << "0201234567" << true << 3;
    }

    void phoneNumbersReachTheirUser()
    {
        QFETCH(QString, phone);
        QFETCH(bool, openSignup);
        QFETCH(int, userId);
        StandOptions options;
        options.openSignup = openSignup;
        // This test needs its own options, so it starts a second server and leaves the one from
        // init() alone.
        StandServer server(options);
        QVERIFY(server.start() > 0);
        QNetworkAccessManager nam;
        const QByteArray phoneJson = QJsonDocument(QJsonObject{{"phone", phone}}).toJson(QJsonDocument::Compact);
        const Answer asked = send(nam, "POST", server.apiBaseUrl() + "/auth/phone", phoneJson);
        // The code is sent even if the first step was refused, so that the second step has to
        // refuse by itself.
        const QByteArray verifyJson = QJsonDocument(QJsonObject{{"phone", phone}, {"code", "123456"}}).toJson(QJsonDocument::Compact);
        const Answer verified = send(nam, "POST", server.apiBaseUrl() + "/auth/verify", verifyJson);
        if (userId == 0) {
            // Refused at both steps with the service's own words, and nobody was added.
            for (const Answer &a : {asked, verified}) {
                QCOMPARE(a.status, 422);
                QVERIFY(QJsonDocument::fromJson(a.body).object().value("message").toString().startsWith("User not found"));
            }
            // Still the three users the world began with.
            QCOMPARE(server.world().users().size(), 3);
            return;
        }
        QCOMPARE(asked.status, 200);
        QCOMPARE(verified.status, 200);
        QCOMPARE(QJsonDocument::fromJson(verified.body).object().value("user").toObject().value("id").toInt(), userId);
    }

    void controlCommands_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("sessionWaiting");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<qint64>("approvedBy"); // 0: the session stays pending
        // Without arguments the approval goes to user 1.
        QTest::newRow("approve as user 1") << QByteArray(R"({"command":"approve-qr"})") << true << 200 << "QR sign-in approved for user 1" << qint64(1);
        QTest::newRow("approve as user 2") << QByteArray(R"({"command":"approve-qr","args":["2"]})") << true << 200 << "QR sign-in approved for user 2" << qint64(2);
        QTest::newRow("no such user") << QByteArray(R"({"command":"approve-qr","args":["9"]})") << true << 400 << "no user 9" << qint64(0);
        QTest::newRow("not a user id") << QByteArray(R"({"command":"approve-qr","args":["ada"]})") << true << 400 << "no user ada" << qint64(0);
        QTest::newRow("nothing waiting") << QByteArray(R"({"command":"approve-qr"})") << false << 400 << "no QR sign-in is waiting" << qint64(0);
        QTest::newRow("unknown command") << QByteArray(R"({"command":"reboot"})") << true << 400 << "unknown command \"reboot\"" << qint64(0);
    }

    void controlCommands()
    {
        QFETCH(QByteArray, request);
        QFETCH(bool, sessionWaiting);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(qint64, approvedBy);
        // The waiting session is created directly in the server's world, so only the control
        // command itself goes over HTTP.
        const QString token = sessionWaiting ? _server->world().createQrSession().token : QString();
        QNetworkAccessManager nam;
        const Answer answer = send(nam, "POST", _server->origin() + "/stand/control", request);
        QCOMPARE(answer.status, status);
        // Only the beginning is compared, so the answer may say more after the expected words.
        QVERIFY2(QJsonDocument::fromJson(answer.body).object().value("message").toString().startsWith(message), answer.body);
        if (sessionWaiting) {
            // The session is fetched again by its token to see what the command did to it. After a
            // refusal it must still be pending with user id 0.
            const auto session = _server->world().qrSession(token);
            QCOMPARE(session->status, approvedBy ? QStringLiteral("approved") : QStringLiteral("pending"));
            QCOMPARE(session->userId, approvedBy);
        }
    }

    void recordsEveryRequest()
    {
        QNetworkAccessManager nam;
        send(nam, "POST", _server->apiBaseUrl() + "/auth/phone?source=desktop&x=%2F", R"({"phone":"+1"})");
        // Requests are looked up by path alone; the query string is kept apart from it.
        const auto recorded = _server->requestsTo("POST", "/api/v1/auth/phone");
        QCOMPARE(recorded.size(), 1);
        QCOMPARE(recorded.first().query.queryItemValue("source"), QStringLiteral("desktop"));
        // The encoded slash must stay %2F and not be turned into a plain one.
        QCOMPARE(recorded.first().query.toString(QUrl::FullyEncoded), QStringLiteral("source=desktop&x=%2F"));
        QCOMPARE(recorded.first().header("content-type"), QByteArray("application/json"));
        QCOMPARE(recorded.first().json().value("phone").toString(), QStringLiteral("+1"));
        send(nam, "GET", _server->apiBaseUrl() + "/unknown/route");
        // A request for a route the server does not know is recorded as well.
        QCOMPARE(_server->requests().size(), 2);
        QCOMPARE(_server->requests().last().path, QStringLiteral("/api/v1/unknown/route"));
    }

    void overrideFailAndRouteParams()
    {
        QNetworkAccessManager nam;
        // Routes added here are given relative to the API base, while the failure and override
        // calls below take the full path with "/api/v1".
        _server->api("GET", "/things/{id}", [](const StandRequest &r) { return StandResponse::json(QJsonObject{{"id", r.params.value("id")}}); });
        QCOMPARE(QJsonDocument::fromJson(send(nam, "GET", _server->apiBaseUrl() + "/things/9").body).object().value("id").toString(), QStringLiteral("9"));
        // The pattern is the route's own, with {id} in it, and it applies to the concrete path
        // "/things/9".
        _server->failWith("GET", "/api/v1/things/{id}", 503, QJsonObject{{"message", "down"}});
        const Answer failed = send(nam, "GET", _server->apiBaseUrl() + "/things/9");
        QCOMPARE(failed.status, 503);
        QVERIFY(failed.body.contains("down"));
        // Set while the 503 is still in force, so the later override must win over the earlier
        // one.
        _server->overrideRoute("GET", "/api/v1/things/{id}", [](const StandRequest &) { return StandResponse::empty(204); });
        QCOMPARE(send(nam, "GET", _server->apiBaseUrl() + "/things/1").status, 204);
        // Only the overrides go. The handler registered at the start of the test answers again
        // with 200.
        _server->clearOverrides();
        QCOMPARE(send(nam, "GET", _server->apiBaseUrl() + "/things/1").status, 200);
    }

    void delayAndDrop()
    {
        QNetworkAccessManager nam;
        _server->delay("POST", "/api/v1/auth/phone", 300);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(send(nam, "POST", _server->apiBaseUrl() + "/auth/phone", R"({"phone":"0241234567"})").status, 200);
        // The limit is 50 ms below the requested delay, which leaves room for imprecise timers.
        QVERIFY(timer.elapsed() >= 250);

        _server->dropConnection("GET", "/api/v1/me");
        const Answer dropped = send(nam, "GET", _server->apiBaseUrl() + "/me");
        // The connection closes before a status line arrives, so there is an error but no HTTP
        // status.
        QCOMPARE(dropped.status, 0);
        QVERIFY(dropped.error != QNetworkReply::NoError);
    }

    void acceptsWebSocketsForItsKeyOnly()
    {
        QSignalSpy opened(_server.get(), &StandServer::webSocketOpened);
        QWebSocket good;
        // The server's own port and app key fill the address, so this path is the one it must
        // accept.
        good.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/app/%2?protocol=7").arg(_server->port()).arg(_server->options().appKey)));
        QTRY_COMPARE(good.state(), QAbstractSocket::ConnectedState);
        QCOMPARE(opened.count(), 1);
        QWebSocket bad;
        bad.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/app/wrong-key").arg(_server->port())));
        // A refusal has no single state to wait for, so the test allows a fixed time in which a
        // wrong acceptance would show.
        QTest::qWait(300);
        QVERIFY(bad.state() != QAbstractSocket::ConnectedState);
    }

private:
    std::unique_ptr<StandServer> _server;
};

CORVESSA_TEST(StandTest)
#include "tst_stand.moc"

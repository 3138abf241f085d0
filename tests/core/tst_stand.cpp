#include "stand_server.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QWebSocket>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

namespace {
struct Answer {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

Answer send(QNetworkAccessManager &nam, const QString &method, const QString &url, const QByteArray &body = {}, const QByteArray &token = {})
{
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token);
    QNetworkReply *reply = nam.sendCustomRequest(request, method.toLatin1(), body);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    finished.wait(5000);
    Answer a{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(), reply->error()};
    reply->deleteLater();
    return a;
}
} // namespace

class StandTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        _server = std::make_unique<StandServer>();
        QVERIFY(_server->start() > 0);
    }

    void signInFlowAndProfile()
    {
        QNetworkAccessManager nam;
        const QString base = _server->apiBaseUrl();
        QCOMPARE(send(nam, "POST", base + "/auth/phone", R"({"phone":"+15550000001"})").status, 200);
        QCOMPARE(send(nam, "POST", base + "/auth/verify", R"({"phone":"+15550000001","code":"000000"})").status, 422);
        const Answer ok = send(nam, "POST", base + "/auth/verify", R"({"phone":"+15550000001","code":"123456"})");
        QCOMPARE(ok.status, 200);
        const QJsonObject body = QJsonDocument::fromJson(ok.body).object();
        const QByteArray token = body.value("token").toString().toUtf8();
        QVERIFY(!token.isEmpty());
        QCOMPARE(body.value("user").toObject().value("id").toInt(), 1);

        QCOMPARE(send(nam, "GET", base + "/me").status, 401);
        const Answer me = send(nam, "GET", base + "/me", {}, token);
        QCOMPARE(me.status, 200);
        QCOMPARE(QJsonDocument::fromJson(me.body).object().value("phone").toString(), QStringLiteral("+15550000001"));
    }

    void recordsEveryRequest()
    {
        QNetworkAccessManager nam;
        send(nam, "POST", _server->apiBaseUrl() + "/auth/phone?source=desktop&x=%2F", R"({"phone":"+1"})");
        const auto recorded = _server->requestsTo("POST", "/api/v1/auth/phone");
        QCOMPARE(recorded.size(), 1);
        QCOMPARE(recorded.first().query.queryItemValue("source"), QStringLiteral("desktop"));
        QCOMPARE(recorded.first().query.toString(QUrl::FullyEncoded), QStringLiteral("source=desktop&x=%2F"));
        QCOMPARE(recorded.first().header("content-type"), QByteArray("application/json"));
        QCOMPARE(recorded.first().json().value("phone").toString(), QStringLiteral("+1"));
        send(nam, "GET", _server->apiBaseUrl() + "/unknown/route");
        QCOMPARE(_server->requests().size(), 2);
        QCOMPARE(_server->requests().last().path, QStringLiteral("/api/v1/unknown/route"));
    }

    void overrideFailAndRouteParams()
    {
        QNetworkAccessManager nam;
        _server->api("GET", "/things/{id}", [](const StandRequest &r) { return StandResponse::json(QJsonObject{{"id", r.params.value("id")}}); });
        QCOMPARE(QJsonDocument::fromJson(send(nam, "GET", _server->apiBaseUrl() + "/things/9").body).object().value("id").toString(), QStringLiteral("9"));
        _server->failWith("GET", "/api/v1/things/{id}", 503, QJsonObject{{"message", "down"}});
        const Answer failed = send(nam, "GET", _server->apiBaseUrl() + "/things/9");
        QCOMPARE(failed.status, 503);
        QVERIFY(failed.body.contains("down"));
        _server->overrideRoute("GET", "/api/v1/things/{id}", [](const StandRequest &) { return StandResponse::empty(204); });
        QCOMPARE(send(nam, "GET", _server->apiBaseUrl() + "/things/1").status, 204);
        _server->clearOverrides();
        QCOMPARE(send(nam, "GET", _server->apiBaseUrl() + "/things/1").status, 200);
    }

    void delayAndDrop()
    {
        QNetworkAccessManager nam;
        _server->delay("POST", "/api/v1/auth/phone", 300);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(send(nam, "POST", _server->apiBaseUrl() + "/auth/phone", R"({"phone":"+1"})").status, 200);
        QVERIFY(timer.elapsed() >= 250);

        _server->dropConnection("GET", "/api/v1/me");
        const Answer dropped = send(nam, "GET", _server->apiBaseUrl() + "/me");
        QCOMPARE(dropped.status, 0);
        QVERIFY(dropped.error != QNetworkReply::NoError);
    }

    void acceptsWebSocketsForItsKeyOnly()
    {
        QSignalSpy opened(_server.get(), &StandServer::webSocketOpened);
        QWebSocket good;
        good.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/app/%2?protocol=7").arg(_server->port()).arg(_server->options().appKey)));
        QTRY_COMPARE(good.state(), QAbstractSocket::ConnectedState);
        QCOMPARE(opened.count(), 1);
        QWebSocket bad;
        bad.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/app/wrong-key").arg(_server->port())));
        QTest::qWait(300);
        QVERIFY(bad.state() != QAbstractSocket::ConnectedState);
    }

private:
    std::unique_ptr<StandServer> _server;
};

CORVESSA_TEST(StandTest)
#include "tst_stand.moc"

// The realtime link end to end: the websocket client and PusherService against the stand-in
// service over loopback (timers still in virtual time).
#include "core/api/api_service.h"
#include "core/config/env_config.h"
#include "realtime/pusher_channel_authorizer.h"
#include "realtime/pusher_service.h"
#include "realtime_server.h"
#include "realtime_test_support.h"
#include "stand_server.h"
#include "test_registry.h"
#include "test_support.h"

#include <QTest>

namespace {

struct Live {
    // The server starts first because the env text it hands out has to lead the service to the
    // listening port. The token is issued for user 1, which is why other tests treat user.1 as the
    // own channel and user.2 as a foreign one. Nothing connects yet, so a test can still silence
    // the server or replace the auth transport.
    Live()
    {
        port = server.start();
        token = server.world().issueToken(1);
        await(sandbox.secrets().write(QStringLiteral("auth_token"), token));
        sandbox.env().loadFromText(server.envFileText());
        service = std::make_unique<PusherService>(sandbox.env(), sandbox.clock(), sandbox.secrets(), network.source);
    }

    StandRealtime &rt() { return StandRealtime::of(server); }
    // Filters what the server received, not what it granted, so refused attempts count as well.
    QList<StandRequest> authRequests() const { return server.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/v1/broadcasting/auth")); }
    // Fires the service's due timers without real waiting, then lets the event loop run. Socket
    // traffic still takes real time, so effects that depend on the server are awaited with the
    // QTRY_ macros after this call.
    void advance(qint64 ms)
    {
        sandbox.clock().advance(ms);
        QCoreApplication::processEvents();
    }
    bool connect()
    {
        bool done = false;
        startTracked(service->connect(), done);
        // Pumps the real event loop for up to 5 s of real time. The virtual clock stands still
        // meanwhile, so neither the connect watchdog nor a delayed retry can fire during this
        // wait.
        const bool ok = QTest::qWaitFor([this] { return service->isConnected(); }, 5000);
        if (!ok)
            qWarning().noquote() << "log so far:" << log.lines().join(u'\n');
        return ok;
    }
    // The list is captured by reference, and the callback is tied to owner, which lives as long as
    // this struct.
    PusherCallback recorder(QList<QJsonValue> &into)
    {
        return pusherCallback(&owner, [&into](const QJsonValue &data) { into.append(data); });
    }

    TestSandbox sandbox;
    FakeNetwork network;
    LogCapture log;
    QObject owner;
    StandServer server;
    quint16 port = 0;
    QString token;
    std::unique_ptr<PusherService> service;
};

} // namespace

class PusherProtocolTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void connectsWithProtocolQuery()
    {
        Live live;
        QVERIFY(live.port > 0);
        QVERIFY(live.connect());
        QVERIFY(live.log.has(QStringLiteral("🔌 Connecting to Reverb at 127.0.0.1 (TLS: false, port: %1)").arg(live.port)));
        // The number before the dot tells connections apart: it is 1 for the first link and 2 for
        // the one after a reconnect, as later tests rely on. The rest of the id is left unchecked.
        QVERIFY(live.log.anyStartsWith("✅ Connected to Pusher/Reverb - socket-id: 1."));
        const QUrlQuery query(live.rt().lastQuery());
        QCOMPARE(query.queryItemValue("protocol"), QStringLiteral("7"));
        QCOMPARE(query.queryItemValue("client"), QStringLiteral("corvessa-desktop"));
        QVERIFY(!query.queryItemValue("version").isEmpty());
        QCOMPARE(query.queryItemValue("flash"), QStringLiteral("false"));
    }

    // An empty host falls back to the cluster's name, and a port written in the host wins over the
    // default. Without a scheme in the host, useTLS picks both scheme and port: true gives wss and
    // 443, false gives ws and 80.
    void connectionUrl_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("expected");
        const QString q = QStringLiteral("?protocol=7&client=c&version=1&flash=false");
        QTest::newRow("cluster, TLS") << "" << true << "wss://ws-eu.pusher.com:443/app/k" + q;
        QTest::newRow("cluster, plain") << "" << false << "ws://ws-eu.pusher.com:80/app/k" + q;
        QTest::newRow("host, TLS port") << "rt.example" << true << "wss://rt.example:443/app/k" + q;
        QTest::newRow("host, plain port") << "rt.example" << false << "ws://rt.example:80/app/k" + q;
        QTest::newRow("host with port") << "rt.example:6001" << false << "ws://rt.example:6001/app/k" + q;
        // The scheme in the host decides ws or wss, but the port still follows useTLS: https makes
        // this wss, while useTLS false leaves port 80. In the next row ws in the host overrides
        // useTLS true in the same way, and the written port 7000 stays.
        QTest::newRow("host with https scheme") << "https://rt.example" << false << "wss://rt.example:80/app/k" + q;
        QTest::newRow("host with ws scheme and port") << "ws://rt.example:7000" << true << "ws://rt.example:7000/app/k" + q;
    }
    // Calls the URL builder directly, without a server. The test sets no port, so the 80 and 443
    // in the rows do not come from here.
    void connectionUrl()
    {
        QFETCH(QString, host);
        QFETCH(bool, tls);
        PusherClientOptions o;
        o.key = QStringLiteral("k");
        o.host = host;
        o.cluster = QStringLiteral("eu");
        o.useTLS = tls;
        o.clientName = QStringLiteral("c");
        o.clientVersion = QStringLiteral("1");
        QTEST(pusherConnectionUrl(o).toString(), "expected");
    }

    // Event data may arrive as JSON written inside a string. Text that parses is replaced by its
    // value, even a bare number such as "12"; text that does not parse is passed on unchanged, so
    // listeners still get it; data that is already an object is left alone.
    void eventDataDecoding_data()
    {
        QTest::addColumn<QJsonValue>("data");
        QTest::addColumn<QJsonValue>("expected");
        QTest::newRow("object text") << QJsonValue("{\"a\":1}") << QJsonValue(QJsonObject{{"a", 1}});
        QTest::newRow("array text") << QJsonValue("[1,2]") << QJsonValue(QJsonArray{1, 2});
        QTest::newRow("number text") << QJsonValue("12") << QJsonValue(12);
        QTest::newRow("plain text stays") << QJsonValue("hello") << QJsonValue("hello");
        QTest::newRow("broken json stays") << QJsonValue("{\"a\":") << QJsonValue("{\"a\":");
        QTest::newRow("object as is") << QJsonValue(QJsonObject{{"b", true}}) << QJsonValue(QJsonObject{{"b", true}});
    }
    void eventDataDecoding()
    {
        QFETCH(QJsonValue, data);
        QTEST(PusherClient::decodeEventData(data), "expected");
    }

    void privateChannelSignedAndEventDelivered()
    {
        Live live;
        QVERIFY(live.connect());
        QList<QJsonValue> got;
        live.service->listen("conversation.9", "MessageSent", live.recorder(got));
        // Listen takes the bare name, while the server sees the private- form. Waiting for the
        // subscription matters, since an event pushed earlier would find no subscriber and the
        // test would wait in vain.
        QTRY_COMPARE(live.rt().subscriberCount("private-conversation.9"), 1);

        const QList<StandRequest> auth = live.authRequests();
        QCOMPARE(auth.size(), 1);
        QCOMPARE(auth.first().header("content-type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(auth.first().header("accept"), QByteArray("application/json"));
        QCOMPARE(auth.first().bearerToken(), live.token);
        // The body is compared as raw form text: socket id first, then the channel name. Only the
        // changing tail of the socket id between the two is left open.
        QVERIFY(auth.first().body.startsWith("socket_id=1."));
        QVERIFY(auth.first().body.endsWith("&channel_name=private-conversation.9"));

        live.rt().push("private-conversation.9", "MessageSent", QJsonObject{{"message", QJsonObject{{"id", 77}}}});
        QTRY_COMPARE(got.size(), 1);
        QCOMPARE(got.first().toObject().value("message").toObject().value("id").toInt(), 77);
    }

    void refusedAuthFailsOnlyThatChannel()
    {
        Live live;
        QVERIFY(live.connect());
        // Channel conversation.2 is refused by this explicit order. Channel user.2 needs none,
        // because the token belongs to user 1.
        live.rt().refuseAuth("private-conversation.2");
        QList<QJsonValue> ok;
        QList<QJsonValue> refused;
        QList<QJsonValue> foreign;
        live.service->listen("conversation.1", "MessageSent", live.recorder(ok));
        live.service->listen("conversation.2", "MessageSent", live.recorder(refused));
        live.service->listen("user.2", "UserInboxMessage", live.recorder(foreign)); // another user's channel
        // Three requests mean that each channel did ask for a signature, so the empty lists below
        // come from the refusals and not from a request still on its way.
        QTRY_COMPARE(live.authRequests().size(), 3);
        QTRY_COMPARE(live.rt().subscriberCount("private-conversation.1"), 1);
        live.rt().push("private-conversation.2", "MessageSent", QJsonObject{{"n", 2}});
        live.rt().push("private-user.2", "UserInboxMessage", QJsonObject{{"n", 3}});
        // The permitted channel is pushed last on purpose. Frames arrive in order, so once its
        // event is in, an event wrongly delivered for the two refused channels would be in its
        // list already, and the zero counts can be checked without a further wait.
        live.rt().push("private-conversation.1", "MessageSent", QJsonObject{{"n", 1}});
        QTRY_COMPARE(ok.size(), 1);
        QCOMPARE(refused.size(), 0);
        QCOMPARE(foreign.size(), 0);
        QCOMPARE(live.rt().subscriberCount("private-conversation.2"), 0);
        QVERIFY(live.service->isConnected());
        QVERIFY(!live.service->isReconnectScheduled());
    }

    void refusedAuthIsLoggedWithChannelAndStatus()
    {
        Live live;
        QVERIFY(live.connect());
        live.rt().refuseAuth("private-user.1");
        QList<QJsonValue> got;
        live.service->listen("user.1", "UserInboxMessage", live.recorder(got));
        const QString line = QStringLiteral("❌ Pusher subscription refused for private-user.1 (status 403)");
        QTRY_VERIFY(live.log.has(line));
        // One more turn of the event loop gives a second report of the same refusal the chance to
        // appear before the lines are counted.
        QCoreApplication::processEvents();
        QCOMPARE(live.log.count(line), 1);
    }

    void secondHandshakeDropsTheLinkAndReconnects()
    {
        // A link that took the second socket id would sign every later channel for a socket the
        // server does not know, and the server would refuse them all.
        Live live;
        QVERIFY(live.connect());
        QList<QJsonValue> got;
        live.service->listen("conversation.3", "MessageSent", live.recorder(got));
        QTRY_COMPARE(live.rt().subscriberCount("private-conversation.3"), 1);

        // Sends a second connection_established over the open socket. The service must treat this
        // as an error and drop the link, not adopt the new id.
        live.rt().repeatHandshake();
        QTRY_VERIFY(!live.service->isConnected());
        QVERIFY(live.log.has("🔌 Pusher disconnected: WebSocket error: Second connection_established on an established link"));
        // A link that had been established is retried after 1 s, so this advance is exactly the
        // pending delay.
        live.advance(1000);
        QTRY_VERIFY(live.log.anyStartsWith("✅ Connected to Pusher/Reverb - socket-id: 2."));
        QTRY_COMPARE(live.rt().connectionCount(), 1);
        QTRY_COMPARE(live.rt().subscriberCount("private-conversation.3"), 1);
        // A channel first opened after the reconnect shows that signing uses the new link's socket
        // id. With a stale id the server would answer with the invalid signature error checked
        // below.
        live.service->listen("user.1", "UserInboxMessage", live.recorder(got));
        QTRY_COMPARE(live.rt().subscriberCount("private-user.1"), 1);
        QVERIFY(!live.log.anyStartsWith("❌ Pusher error: Invalid signature"));
    }

    // By the HTTP rules a client commonly repeats a 302 as a GET, while a 307 keeps the method and
    // body. Both must obey the same origin rule.
    void authorizationFollowsRedirectsOnlyWithinItsOrigin_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("302") << 302;
        QTest::newRow("307") << 307;
    }

    // Uses the authorizer alone, without a service or a websocket. Both servers listen at the same
    // time, so their ports differ, and that alone makes them two origins.
    void authorizationFollowsRedirectsOnlyWithinItsOrigin()
    {
        QFETCH(int, status);
        TestSandbox sandbox;
        StandServer api;
        StandServer elsewhere;
        QVERIFY(api.start() > 0);
        QVERIFY(elsewhere.start() > 0);
        const auto signature = [](const StandRequest &) { return StandResponse::json(QJsonObject{{"auth", "key:signature"}}); };
        const auto redirectTo = [status](QString target) {
            return [status, target](const StandRequest &) { return StandResponse{status, {}, {}, {{"Location", target.toUtf8()}}}; };
        };
        // This route would answer with a valid signature, so a redirect that was followed to the
        // other server would make the call succeed and the exception check below fail.
        elsewhere.route(QStringLiteral("POST"), QStringLiteral("/collect"), signature);
        // A 302 turns the POST into a GET.
        api.route(QStringLiteral("POST"), QStringLiteral("/moved/auth"), signature);
        api.route(QStringLiteral("GET"), QStringLiteral("/moved/auth"), signature);
        api.route(QStringLiteral("POST"), QStringLiteral("/away/auth"), redirectTo(elsewhere.origin() + "/collect"));
        api.route(QStringLiteral("POST"), QStringLiteral("/home/auth"), redirectTo(api.origin() + "/moved/auth"));
        PusherChannelAuthorizer authorizer;
        const auto requestTo = [&](const QString &path) {
            return PusherAuthRequest{api.origin() + path, QStringLiteral("1.2"), QStringLiteral("private-user.1"),
                                     {{"Authorization", "Bearer secret-token"}}};
        };

        // Within the origin the redirect is followed and the token goes along.
        QCOMPARE(await(authorizer.authorize(requestTo(QStringLiteral("/home/auth")))).auth, QStringLiteral("key:signature"));
        // The last recorded request is the redirected one, so the token check that follows is
        // about the second hop and not the first.
        QCOMPARE(api.requests().constLast().path, QStringLiteral("/moved/auth"));
        QCOMPARE(api.requests().constLast().bearerToken(), QStringLiteral("secret-token"));

        // Another origin never sees the request, so never the token.
        QVERIFY_THROWS_EXCEPTION(PusherAuthException, await(authorizer.authorize(requestTo(QStringLiteral("/away/auth")))));
        // Exactly one request shows that the call did reach the redirect and failed there, and was
        // not tried again.
        QCOMPARE(api.requestsTo(QStringLiteral("POST"), QStringLiteral("/away/auth")).size(), 1);
        QVERIFY(elsewhere.requests().isEmpty());
    }

    void publicChannelIsNeverSentToTheAuthEndpoint()
    {
        Live live;
        QVERIFY(live.connect());
        QList<QJsonValue> got;
        live.service->listen("status.updates", "status.created", live.recorder(got));
        // The public- prefix is dropped before the name goes on the wire, hence the subscriber
        // count for live-broadcast.4 below.
        live.service->listen("public-live-broadcast.4", "like.sent", live.recorder(got));
        QTRY_COMPARE(live.rt().subscriberCount("status.updates"), 1);
        QTRY_COMPARE(live.rt().subscriberCount("live-broadcast.4"), 1);
        live.rt().push("status.updates", "status.created", QJsonObject{{"id", 1}});
        QTRY_COMPARE(got.size(), 1);
        // Checked last, when both channels are open and an event has come through, so a signing
        // request would have been recorded by now.
        QVERIFY(live.authRequests().isEmpty());
    }

    void forgedSignatureIsRefusedByTheServer()
    {
        Live live;
        // Replaces the HTTP call with a fixed answer that has the form of a signature but does not
        // match the socket and channel. The client cannot tell and sends it, so the refusal comes
        // from the server over the websocket.
        live.service->setAuthTransport([](PusherAuthRequest) -> QCoro::Task<PusherAuthResult> {
            co_return PusherAuthResult{QStringLiteral("corvessa-local-key:00"), {}};
        });
        QVERIFY(live.connect());
        QList<QJsonValue> got;
        live.service->listen("conversation.5", "MessageSent", live.recorder(got));
        QTRY_VERIFY(live.log.anyStartsWith("❌ Pusher error: Invalid signature for private-conversation.5"));
        QCOMPARE(live.rt().subscriberCount("private-conversation.5"), 0);
        QVERIFY(live.service->isConnected());
    }

    void pingAndPong()
    {
        Live live;
        QVERIFY(live.connect());
        QList<QJsonValue> marks;
        live.service->listen("status.updates", "mark", live.recorder(marks));
        QTRY_COMPARE(live.rt().subscriberCount("status.updates"), 1);
        // The server's ping is answered.
        live.rt().pingAll();
        // The count covers the client's answer to the server's ping alone, since no virtual time
        // has passed and the client has had no reason to ping.
        QTRY_COMPARE(live.rt().receivedEvents("pusher:pong").size(), 1);
        // After the activity time-out the client pings; the answer keeps the link.
        live.advance(120000);
        QTRY_COMPARE(live.rt().receivedEvents("pusher:ping").size(), 1);
        // Frames arrive in order: once this mark is in, so is the pong sent before it.
        live.rt().push("status.updates", "mark", QJsonObject{});
        QTRY_COMPARE(marks.size(), 1);
        // This covers the whole 30 s pong time-out, to 150 s on the virtual clock. The link
        // survives because the pong was received first; the mark above makes sure of that order.
        live.advance(30000);
        QVERIFY(live.service->isConnected());
        // A server that stops answering loses the link once the pong time-out has passed.
        live.rt().setSilent(true);
        // The mark came in at 120 s, and the clock now stands at 150 s. Another 90 s brings it to
        // 240 s, when the activity time-out is due again. The silent server still records the ping
        // but sends no pong.
        live.advance(90000); // 120 s after the last frame
        QTRY_COMPARE(live.rt().receivedEvents("pusher:ping").size(), 2);
        live.advance(30000);
        QTRY_VERIFY(!live.service->isConnected());
        QVERIFY(live.log.anyStartsWith("🔌 Pusher disconnected: WebSocket error: Pong not received within 30000 ms"));
        QVERIFY(live.service->isReconnectScheduled());
    }

    void closeWith4200ReconnectsAndDeliversOnce()
    {
        Live live;
        QVERIFY(live.connect());
        QList<QJsonValue> got;
        live.service->listen("conversation.3", "MessageSent", live.recorder(got));
        QTRY_COMPARE(live.rt().subscriberCount("private-conversation.3"), 1);

        live.rt().closeAll(4200, "reconnect now");
        QTRY_VERIFY(live.log.has("🔌 Pusher disconnected: WebSocket closed with code 4200: reconnect now"));
        // No virtual time is advanced before this line, so code 4200 must lead to a new connection
        // at once and not through a delay.
        QTRY_VERIFY(live.log.anyStartsWith("✅ Connected to Pusher/Reverb - socket-id: 2."));
        QTRY_COMPARE(live.rt().subscriberCount("private-conversation.3"), 1);
        QCOMPARE(live.rt().connectionCount(), 1);

        // Two events sent after the reconnect show whether the listener was bound once to the new
        // link. The wait below accepts two or more, and the exact comparison after it rejects a
        // surplus.
        live.rt().push("private-conversation.3", "MessageSent", QJsonObject{{"n", 1}});
        live.rt().push("private-conversation.3", "MessageSent", QJsonObject{{"n", 2}});
        QTRY_VERIFY(got.size() >= 2);
        QCOMPARE(got.size(), 2);
        QCOMPARE(got.first().toObject().value("n").toInt(), 1);
    }

    void closeWith4001DoesNotReconnect()
    {
        Live live;
        QVERIFY(live.connect());
        live.rt().closeAll(4001, "app disabled");
        QTRY_VERIFY(!live.service->isConnected());
        QVERIFY(!live.service->isReconnectScheduled());
        // Ten minutes is well past the longest retry delay of 120 s, so a retry hidden from the
        // check above would have run by now.
        live.advance(600000);
        QVERIFY(!live.service->isConnecting());
        QCOMPARE(live.rt().connectionCount(), 0);
    }

    void silentServerEndsInTheWatchdog()
    {
        Live live;
        // Must come before the connection starts: the server then accepts the socket but never
        // completes the handshake, which is the state the watchdog exists for.
        live.rt().setSilent(true);
        bool done = false;
        startTracked(live.service->waitUntilConnected(), done);
        // The socket has to be open before time moves, so that the attempt is stuck in the
        // handshake and not still on its way to the server.
        QTRY_COMPARE(live.rt().connectionCount(), 1);
        live.advance(11999);
        QVERIFY(!done);
        live.advance(1);
        // The wait ends at 12 s because the watchdog releases it, before the 15 s limit of
        // waitUntilConnected itself.
        QVERIFY(done);
        QVERIFY(live.log.has("⏱️ Pusher connect watchdog (12s) — resetting stuck connection"));
        // The next attempt replaces the stuck client and closes its socket.
        live.rt().setSilent(false);
        // A watchdog reset counts as a failed attempt, so the first backoff step of 2 s applies.
        // The single connection checked below shows that the stuck socket was closed and not left
        // open beside the new one.
        live.advance(2000);
        QTRY_VERIFY(live.service->isConnected());
        QTRY_COMPARE(live.rt().connectionCount(), 1);
    }

    void signedInUserReceivesInboxEvents()
    {
        // The whole road: sign in through the REST client, keep its token, and let the realtime
        // link sign the user's own channel with it; another user's channel stays closed.
        Live live;
        // Removes the token of user 1 that Live stored, so the link can be signed only with what
        // the sign-in below saves. The demo code signs in user 2, so the roles of the two user
        // channels are swapped in this test.
        await(live.sandbox.secrets().remove(QStringLiteral("auth_token")));
        ApiService api(live.sandbox.env(), live.sandbox.clock(), live.sandbox.secrets());
        const ApiResponse signIn =
            await(api.post(QStringLiteral("/auth/verify"), QJsonObject{{"phone", "0551234567"}, {"code", live.server.world().demoCode()}}));
        const QString token = signIn.data.toObject().value("token").toString();
        QVERIFY(!token.isEmpty());
        await(api.saveToken(token));

        QVERIFY(live.connect());
        QList<QJsonValue> mine;
        QList<QJsonValue> theirs;
        live.service->listen("user.2", "UserInboxMessage", live.recorder(mine));
        live.service->listen("user.1", "UserInboxMessage", live.recorder(theirs));
        QTRY_COMPARE(live.rt().subscriberCount("private-user.2"), 1);
        QTRY_COMPARE(live.authRequests().size(), 2);
        // Comparing with the token from the sign-in answer proves that the service reads the store
        // when it signs and does not keep a token from its construction.
        QCOMPARE(live.authRequests().first().bearerToken(), token);
        // The foreign channel is pushed first, so that its list can be checked as soon as the own
        // event has arrived.
        live.rt().push("private-user.1", "UserInboxMessage", QJsonObject{{"n", 1}});
        live.rt().push("private-user.2", "UserInboxMessage", QJsonObject{{"message", QJsonObject{{"id", 5}}}, {"sender", QJsonObject{{"id", 1}}}});
        QTRY_COMPARE(mine.size(), 1);
        QCOMPARE(mine.first().toObject().value("sender").toObject().value("id").toInt(), 1);
        QCOMPARE(theirs.size(), 0);
    }

    // Every kind of message a member sends reaches the inboxes of the chat's members (the
    // sender's own too, for their other devices), as a text does.
    void everyKindOfMessageReachesTheInboxes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("type");
        QTest::newRow("text in a conversation") << "/conversations/11/messages" << QJsonObject{{"body", "hi"}, {"type", "text"}}
                                                << "UserInboxMessage" << "text";
        // The event name follows the kind of chat and the type field follows the kind of message,
        // so a poll in a group arrives as UserInboxGroupMessage with type poll. The client tells
        // messages apart by both.
        QTest::newRow("poll in a group") << "/groups/31/polls" << QJsonObject{{"question", "Lunch?"}, {"options", QJsonArray{"Here", "Out"}}}
                                         << "UserInboxGroupMessage" << "poll";
        QTest::newRow("location in a conversation") << "/conversations/11/share-location" << QJsonObject{{"latitude", 5.6}, {"longitude", -0.2}}
                                                    << "UserInboxMessage" << "location";
        QTest::newRow("contact in a group") << "/groups/31/share-contact" << QJsonObject{{"contact_id", 3}} << "UserInboxGroupMessage" << "contact";
    }
    void everyKindOfMessageReachesTheInboxes()
    {
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        QFETCH(QString, event);
        Live live;
        QVERIFY(live.connect());
        QList<QJsonValue> inbox;
        // Listens for the row's event name alone. If the server used the other one, the inbox
        // would stay empty and the wait for one entry would fail.
        live.service->listen("user.1", event, live.recorder(inbox));
        QTRY_COMPARE(live.rt().subscriberCount("private-user.1"), 1);

        ApiService api(live.sandbox.env(), live.sandbox.clock(), live.sandbox.secrets());
        // Posted with the token of user 1, whose inbox is being listened to, so the event checked
        // here is the copy that goes back to the sender.
        const ApiResponse sent = await(api.post(path, body));
        const qint64 id = sent.data.toObject().value("data").toObject().value("id").toInteger();
        QTRY_COMPARE(inbox.size(), 1);
        const QJsonObject message = inbox.first().toObject().value("message").toObject();
        // The id from the REST answer must equal the id in the broadcast, so that a client
        // receiving the message both ways can recognise it as one.
        QCOMPARE(message.value("id").toInteger(), id);
        QTEST(message.value("type").toString(), "type");
    }
};

// The class has Q_OBJECT inside a .cpp file, so the moc output is included below it; without that
// include its meta-object would not be defined.
CORVESSA_TEST(PusherProtocolTest)
#include "tst_pusher_protocol.moc"

// PusherService against a scripted client in virtual time: configuration, channel keys, the
// reconnect schedule, the watchdog, the waiters, network changes and the listener table.
#include "core/async/exceptions.h"
#include "core/config/env_config.h"
#include "realtime/inbox_event.h"
#include "realtime/pusher_service.h"
#include "realtime_test_support.h"
#include "test_registry.h"
#include "test_support.h"

#include <QTest>

namespace {

// The key must not be empty, or connect stops before it builds a client. Host and port serve only
// to fill the configuration, because the harness replaces both the client and the signing call.
const QString kEnv = QStringLiteral("API_BASE_URL=http://127.0.0.1:9/api/v1\nREVERB_HOST=127.0.0.1\nREVERB_PORT=9\n"
                                    "REVERB_SCHEME=http\nPUSHER_APP_KEY=test-key-123456\n");

// One service with a scripted client factory, a fake network and a token in the secure store.
struct Harness {
    // The env text and the token are in place before the service is built, since the service reads
    // its configuration and logs it during construction. Passing false for withToken gives the
    // signed-out case.
    explicit Harness(const QString &env = kEnv, bool withToken = true)
    {
        sandbox.env().loadFromText(env);
        if (withToken)
            await(sandbox.secrets().write(QStringLiteral("auth_token"), QStringLiteral("secret-token")));
        service = std::make_unique<PusherService>(sandbox.env(), sandbox.clock(), sandbox.secrets(), network.source);
        // Each connection attempt asks the factory for a new client, so the length of clients is
        // the number of attempts made. The tests count attempts this way. The service decides when
        // a client dies; QPointer turns null then and does not dangle.
        service->setClientFactory([this](PusherClientOptions options) {
            auto *client = new FakePusherClient(std::move(options), sandbox.clock());
            clients.append(client);
            return client;
        });
        // Signs without suspending and keeps the request, so tests can check which channels were
        // signed and for which socket id.
        service->setAuthTransport([this](PusherAuthRequest request) -> QCoro::Task<PusherAuthResult> {
            authRequests.append(request);
            co_return PusherAuthResult{QStringLiteral("key:signature"), {}};
        });
    }

    // The client of the latest attempt. Replaced ones are reached through clients.first(), to
    // check that the service no longer listens to them.
    FakePusherClient *client() const { return clients.isEmpty() ? nullptr : clients.last().data(); }
    void advance(qint64 ms)
    {
        sandbox.clock().advance(ms);
        QCoreApplication::processEvents();
    }
    void connectAndEstablish()
    {
        // Connect returns once the client exists, before the link is up, so the handshake has to
        // be played by hand afterwards.
        await(service->connect());
        client()->establish();
    }
    // Makes a new callback object on each call, even for the same list. Listeners are told apart
    // by that object, so tests on duplicates or removal keep one in a variable and pass it again.
    PusherCallback recorder(QList<QJsonValue> &into)
    {
        return pusherCallback(&owner, [&into](const QJsonValue &data) { into.append(data); });
    }

    TestSandbox sandbox;
    LogCapture log;
    QObject owner;
    FakeNetwork network;
    QList<QPointer<FakePusherClient>> clients;
    QList<PusherAuthRequest> authRequests;
    // Declared last so that it is destroyed first: its factory and transport write into the lists
    // above, and log has to be capturing before the service is built.
    std::unique_ptr<PusherService> service;
};

// The exact log line for a planned retry. Attempt 0 appears for the 1 s retries that stand outside
// the growing schedule, such as scheduled(1, 0) after a drop.
QString scheduled(int seconds, int attempt)
{
    return QStringLiteral("⏰ Scheduling Pusher reconnection in %1 seconds (attempt %2)").arg(seconds).arg(attempt);
}

} // namespace

class PusherServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Closing the service while callers wait for its link: each wait ends, touching nothing of it.
    void closedWhileCallersWaitForTheLink()
    {
        Harness h;
        await(h.service->connect()); // the client exists, the link is not up yet
        // Two kinds of waiter are covered: one that only waits for the link and one whose connect
        // joins the attempt already running. Both are suspended when the service goes away.
        const auto waiting = startPending(h.service->waitUntilConnected());
        const auto joining = startPending(h.service->connect());
        QVERIFY(!waiting->done && !joining->done);
        // Destroys the service with both coroutines suspended in it. They must be resumed and
        // finish normally, without an exception and without reading members that are gone.
        h.service.reset();
        QTRY_VERIFY(waiting->done && joining->done);
        QVERIFY(!waiting->failure);
        QVERIFY(!joining->failure);
    }

    void configuration_data()
    {
        QTest::addColumn<QString>("env");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("cluster");
        QTest::addColumn<QString>("host"); // "" for none
        QTest::addColumn<int>("wsPort");
        QTest::addColumn<int>("wssPort");
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("auth");

        // Most rows add settings to this base URL, so a row shows what its own lines change and
        // the other columns keep their defaults.
        const QString api = QStringLiteral("API_BASE_URL=https://h.example/api/v1\n");
        const QString auth = QStringLiteral("https://h.example/api/v1/broadcasting/auth");
        QTest::newRow("defaults") << api << "" << "mt1" << "" << 80 << 443 << true << auth;
        // Both names of each setting are given, and the app-specific one wins for key and cluster
        // alike.
        QTest::newRow("first keys") << api + "PUSHER_APP_KEY=k1\nPUSHER_KEY=k2\nPUSHER_APP_CLUSTER=eu\nPUSHER_CLUSTER=ap1"
                                    << "k1" << "eu" << "" << 80 << 443 << true << auth;
        // The second names are used when the first are absent. TLS is off here because neither
        // scheme nor force is set and the wss port is 6001, not 443.
        QTest::newRow("fallback keys") << api + "PUSHER_KEY=k2\nPUSHER_CLUSTER=ap1\nPUSHER_HOST=ws.h\nPUSHER_WSS_PORT=6001"
                                       << "k2" << "ap1" << "ws.h" << 80 << 6001 << false << auth;
        // A setting that is present but empty counts as given, so k2 is not used. This lets an env
        // file switch realtime off.
        QTest::newRow("present but empty key disables") << api + "PUSHER_APP_KEY=\nPUSHER_KEY=k2" << "" << "mt1" << "" << 80 << 443 << true << auth;
        // As with the key, a blank REVERB_HOST does not fall through to PUSHER_HOST; the result is
        // no custom host, so the cluster is used.
        QTest::newRow("blank host is none") << api + "REVERB_HOST=   \nPUSHER_HOST=other" << "" << "mt1" << "" << 80 << 443 << true << auth;
        QTest::newRow("host trimmed") << api + "REVERB_HOST=' rt.h '" << "" << "mt1" << "rt.h" << 80 << 443 << true << auth;
        QTest::newRow("non-numeric port gives 443") << api + "REVERB_PORT=abc" << "" << "mt1" << "" << 80 << 443 << true << auth;
        QTest::newRow("ws port") << api + "PUSHER_WS_PORT=8080" << "" << "mt1" << "" << 8080 << 443 << true << auth;
        QTest::newRow("bad ws port gives 80") << api + "PUSHER_WS_PORT=x" << "" << "mt1" << "" << 80 << 443 << true << auth;
        // The scheme is compared without regard to case or surrounding blanks. It also outranks
        // the port: 8080 alone would mean plain, as a later row shows. REVERB_PORT fills the wss
        // port, and the ws port stays 80.
        QTest::newRow("scheme HTTPS in capitals with blanks") << api + "REVERB_SCHEME=' HTTPS '\nREVERB_PORT=8080" << "" << "mt1" << "" << 80 << 8080 << true << auth;
        // The order of decision is scheme, then force, then port. Here the first step already says
        // plain, so neither the force flag nor port 443 is considered.
        QTest::newRow("scheme http wins over force") << api + "REVERB_SCHEME=http\nPUSHER_FORCE_TLS=true" << "" << "mt1" << "" << 80 << 443 << false << auth;
        // The value 1 counts as true, and force outranks the port, so TLS is on despite 8080. In
        // the next row force false turns TLS off although the port is 443.
        QTest::newRow("force 1") << api + "PUSHER_FORCE_TLS=1\nREVERB_PORT=8080" << "" << "mt1" << "" << 80 << 8080 << true << auth;
        QTest::newRow("force false") << api + "PUSHER_FORCE_TLS=false" << "" << "mt1" << "" << 80 << 443 << false << auth;
        QTest::newRow("no scheme no force, port 8080: plain") << api + "REVERB_PORT=8080" << "" << "mt1" << "" << 80 << 8080 << false << auth;
        // A given endpoint is used as written. Otherwise broadcasting/auth is appended to the base
        // URL with exactly one slash between, and no version path is added to a base that lacks
        // one, as the following rows show.
        QTest::newRow("auth endpoint given") << api + "PUSHER_AUTH_ENDPOINT=https://a.h/auth" << "" << "mt1" << "" << 80 << 443 << true << "https://a.h/auth";
        QTest::newRow("base with slash") << "API_BASE_URL=https://h.example/api/" << "" << "mt1" << "" << 80 << 443 << true
                                         << "https://h.example/api/broadcasting/auth";
        QTest::newRow("base as written") << "API_BASE_URL=https://h.example" << "" << "mt1" << "" << 80 << 443 << true
                                         << "https://h.example/broadcasting/auth";
        QTest::newRow("no base: built-in") << "" << "" << "mt1" << "" << 80 << 443 << true << "https://api.corvessa.com/api/v1/broadcasting/auth";
    }
    void configuration()
    {
        QFETCH(QString, env);
        Harness h(env);
        const PusherConfiguration c = h.service->configuration();
        QTEST(c.key, "key");
        QTEST(c.cluster, "cluster");
        // An absent host is compared as an empty string, since the table has no other way to say
        // none.
        QTEST(c.customHost.value_or(QString()), "host");
        QTEST(c.wsPort, "wsPort");
        QTEST(c.wssPort, "wssPort");
        QTEST(c.useTLS, "tls");
        QTEST(c.authEndpoint, "auth");
    }

    void configurationLogLines()
    {
        {
            // With both ports at 6001 and no scheme or force setting, TLS is off, which brings the
            // warning. The key is logged by its first eight characters, so abcdefghijkl shows as
            // abcdefgh... and the full key stays out of the log.
            Harness h(QStringLiteral("API_BASE_URL=http://a/api/v1\nREVERB_HOST=rt.local\nPUSHER_WS_PORT=6001\nREVERB_PORT=6001\nPUSHER_APP_KEY=abcdefghijkl"));
            QVERIFY(h.log.has("⚠️ Pusher: plain WS on port 6001 — if connection times out, set REVERB_SCHEME=https or PUSHER_FORCE_TLS=true in .env"));
            QVERIFY(h.log.has("🔧 Pusher config: mode=Reverb@rt.local, key=abcdefgh..., wsPort=6001, wssPort=6001, tls=false, "
                              "auth=http://a/api/v1/broadcasting/auth"));
        }
        {
            Harness h(QStringLiteral("API_BASE_URL=http://a\nPUSHER_APP_CLUSTER=eu"));
            QVERIFY(h.log.has("❌ Pusher key not configured — realtime will not work"));
            QVERIFY(h.log.has("🔧 Pusher config: mode=PusherCloud(eu), key=(missing), wsPort=80, wssPort=443, tls=true, auth=http://a/broadcasting/auth"));
            // Without a key the attempt ends before a client is built, and no retry is planned.
            await(h.service->connect());
            QVERIFY(h.log.has("❌ Pusher key not configured"));
            QVERIFY(h.clients.isEmpty());
            QVERIFY(!h.service->isReconnectScheduled());
        }
    }

    // Names are brought to one form before they are used as keys: public- is stripped, known
    // public channels stay bare, and other names get private- unless they have it already. Two
    // spellings of one channel therefore share one entry.
    void storageKeys_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::newRow("user") << "user.5" << "private-user.5";
        QTest::newRow("private user") << "private-user.5" << "private-user.5";
        QTest::newRow("public live broadcast") << "public-live-broadcast.7" << "live-broadcast.7";
        QTest::newRow("status") << "status.updates" << "status.updates";
        QTest::newRow("live list") << "live-broadcasts" << "live-broadcasts";
        QTest::newRow("group call") << "group.3.call" << "private-group.3.call";
        // The presence- prefix gets no special treatment, so it is prefixed like an ordinary
        // private name.
        QTest::newRow("presence gets private") << "presence-room" << "private-presence-room";
    }
    void storageKeys()
    {
        QFETCH(QString, name);
        QTEST(PusherService::storageKey(name), "key");
    }

    void wireChannelsFollowTheKey()
    {
        Harness h;
        h.connectAndEstablish();
        QList<QJsonValue> got;
        h.service->listen("public-live-broadcast.7", "like.sent", h.recorder(got));
        h.service->listen("user.5", "CallInvite", h.recorder(got));
        h.service->listen("private-user.5", "UserInboxMessage", h.recorder(got));
        h.service->listen("status.updates", "status.created", h.recorder(got));
        // Four listens give three channels, because user.5 and private-user.5 have the same key.
        // The second of them adds a listener and sends no new subscribe.
        QCOMPARE(h.client()->subscribedChannels(), (QStringList{"live-broadcast.7", "private-user.5", "status.updates"}));
        // Only the private channel was signed, with the socket id of this connection.
        QTRY_COMPARE(h.authRequests.size(), 1);
        QCOMPARE(h.authRequests.first().channelName, QStringLiteral("private-user.5"));
        QCOMPARE(h.authRequests.first().socketId, QStringLiteral("1.1"));
        QCOMPARE(h.authRequests.first().headers.value("Authorization"), QByteArray("Bearer secret-token"));
        QCOMPARE(h.authRequests.first().headers.value("Accept"), QByteArray("application/json"));
    }

    void backoffSchedule()
    {
        Harness h;
        await(h.service->connect());
        // The first five delays double from 2 to 32 s, attempts 6 to 11 wait 60 s, and from
        // attempt 12 on the wait stays at 120 s.
        const QList<int> delays{2, 4, 8, 16, 32, 60, 60, 60, 60, 60, 60, 120, 120};
        for (int i = 0; i < delays.size(); ++i) {
            h.client()->fail(QStringLiteral("socket refused"));
            QVERIFY2(h.log.has(scheduled(delays[i], i + 1)), qPrintable(h.log.lines().last()));
            const int before = static_cast<int>(h.clients.size());
            // One millisecond short of the delay there must be no new client, and the last
            // millisecond must bring exactly one. This pins the delay itself, not just the log
            // line.
            h.advance(delays[i] * 1000 - 1);
            QCOMPARE(h.clients.size(), before);
            h.advance(1);
            QCOMPARE(h.clients.size(), before + 1);
        }
        // The same error text is logged in full once, then as a repeat.
        QCOMPARE(h.log.count("❌ Pusher connection error: socket refused"), 1);
        QCOMPARE(h.log.count("❌ Pusher connection error (repeat): socket refused"), static_cast<int>(delays.size()) - 1);
    }

    void counterOfFortyStillWaits120s()
    {
        Harness h;
        await(h.service->connect());
        // Fails 39 times, each time waiting out the pending delay: for i = 3 that is 1 << 3 = 8,
        // so 8000 ms. A shorter advance would leave the retry pending and the next failure would
        // hit the old client.
        for (int i = 1; i < 40; ++i) {
            h.client()->fail(QStringLiteral("e%1").arg(i));
            h.advance(i <= 5 ? (1 << i) * 1000 : i <= 11 ? 60000 : 120000); // exactly the pending delay
        }
        // After 39 failures the counter holds 40, the number the next failure is logged with. The
        // delay must stay at 120 s and not grow or overflow with the count.
        QCOMPARE(h.service->reconnectAttempts(), 40);
        h.client()->fail(QStringLiteral("last"));
        QCOMPARE(h.log.lines().last(), scheduled(120, 40));
    }

    // The kind of error is recognised from its text: 401, 403, or auth in upper or lower case.
    void authErrorRestartsBackoff_data()
    {
        QTest::addColumn<QString>("error");
        QTest::newRow("401") << "HTTP 401";
        QTest::newRow("403") << "status 403";
        QTest::newRow("auth in any case") << "Channel AUTHORIZATION refused";
    }
    void authErrorRestartsBackoff()
    {
        QFETCH(QString, error);
        Harness h;
        await(h.service->connect());
        // Three rounds in a row, where the normal schedule would give 2, 4 and 8 s. Each one must
        // log 1 s and attempt 0, so auth errors neither lengthen the wait nor use up the counter.
        for (int i = 0; i < 3; ++i) {
            h.client()->fail(error);
            QVERIFY(h.log.has("🔒 Auth error — retrying with fresh token"));
            QCOMPARE(h.log.lines().last(), scheduled(1, 0));
            h.advance(1000);
        }
    }

    void errorWith404HasItsOwnLine()
    {
        Harness h;
        await(h.service->connect());
        h.client()->fail(QStringLiteral("Unhandled http status code: 404 (Not Found)"));
        QVERIFY(h.log.has("❌ Reverb WebSocket returned 404 — check Reverb/nginx on the server"));
    }

    void pendingReconnectKeepsItsDelay()
    {
        Harness h;
        await(h.service->connect());
        h.client()->fail(QStringLiteral("x")); // 2 s pending
        // A drop after an established link would ask for a 1 s retry. While one is pending it must
        // neither shorten the delay nor add a second timer, otherwise two clients could be
        // started.
        h.client()->drop(QStringLiteral("late")); // a second request while pending
        QCOMPARE(h.log.count(scheduled(2, 1)), 1);
        QVERIFY(!h.log.anyStartsWith("⏰ Scheduling Pusher reconnection in 1 "));
        const int before = static_cast<int>(h.clients.size());
        h.advance(1999);
        QCOMPARE(h.clients.size(), before);
        h.advance(1);
        QCOMPARE(h.clients.size(), before + 1);
    }

    void dropAfterEstablishedRetriesAfterOneSecond()
    {
        Harness h;
        h.connectAndEstablish();
        QVERIFY(h.service->isConnected());
        h.client()->drop(QStringLiteral("Connection reset"), 1006);
        QVERIFY(h.log.has("🔌 Pusher disconnected: Connection reset"));
        QVERIFY(!h.service->isConnected());
        // A link that had worked is retried after 1 s as attempt 0, unlike an attempt that never
        // came up, which starts at 2 s.
        QCOMPARE(h.log.lines().last(), scheduled(1, 0));
        h.advance(1000);
        QCOMPARE(h.clients.size(), 2);
    }

    // What the window is told of the link, once per turn: connecting while an attempt runs or a
    // reconnect waits (a drop goes straight there), up once established, down after sign-out.
    void linkStateFollowsTheConnection()
    {
        Harness h;
        QList<RealtimeLink> seen;
        QObject::connect(h.service.get(), &PusherService::linkChanged, &h.owner, [&seen](RealtimeLink state) { seen.append(state); });
        await(h.service->connect());
        // The signal comes once per event loop turn, so each step needs a turn of its own. Without
        // these advances neighbouring states would merge and the list below would be shorter.
        h.advance(0);
        h.client()->establish();
        h.advance(0);
        h.client()->drop(QStringLiteral("Connection reset"), 1006);
        h.advance(0);
        QCOMPARE(h.service->linkState(), RealtimeLink::Connecting);
        h.advance(1000);
        h.client()->establish();
        h.advance(0);
        await(h.service->disconnect());
        h.advance(0);
        // No Down appears between the first Up and the second Connecting, so the window does not
        // show a broken link during a short drop. Down comes only from the sign-out at the end.
        QCOMPARE(seen, (QList<RealtimeLink>{RealtimeLink::Connecting, RealtimeLink::Up, RealtimeLink::Connecting, RealtimeLink::Up, RealtimeLink::Down}));
    }

    // The rows take the edges of the ranges in the Pusher protocol: 4000 to 4099 means do not
    // retry, 4100 to 4199 retry after a pause, 4200 to 4299 retry at once. Codes outside them,
    // such as 1006, follow the usual retry rule.
    void closeCodes_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("clientsAtOnce");
        QTest::addColumn<bool>("scheduled");
        QTest::addColumn<bool>("reconnects");
        QTest::newRow("4001 refuses these settings") << 4001 << 1 << false << false;
        QTest::newRow("4099 refuses these settings") << 4099 << 1 << false << false;
        QTest::newRow("4100 after a pause") << 4100 << 1 << true << true;
        QTest::newRow("4199 after a pause") << 4199 << 1 << true << true;
        QTest::newRow("4200 at once") << 4200 << 2 << false << true;
        QTest::newRow("4299 at once") << 4299 << 2 << false << true;
        QTest::newRow("1006 by the schedule") << 1006 << 1 << true << true;
    }
    void closeCodes()
    {
        QFETCH(int, code);
        Harness h;
        h.connectAndEstablish();
        h.client()->drop(QStringLiteral("closed"), code);
        // Read before time moves: 2 means that the new client was built while the drop was being
        // handled, 1 that the service is waiting or has given up.
        QTEST(static_cast<int>(h.clients.size()), "clientsAtOnce");
        QTEST(h.service->isReconnectScheduled(), "scheduled");
        h.advance(600000);
        // More than one is enough, because the later clients are never established here, so the
        // watchdog and the backoff produce several of them within the ten minutes.
        QTEST(h.clients.size() > 1, "reconnects");
    }

    void refusedSettingsBeforeEstablishedDoNotReconnect()
    {
        Harness h;
        await(h.service->connect());
        // The refusal arrives as a failed attempt and not as a drop, and the close code must stop
        // the retries on this path too.
        h.client()->fail(QStringLiteral("WebSocket closed with code 4001: App key not found"), 4001);
        QVERIFY(!h.service->isReconnectScheduled());
        h.advance(600000);
        QCOMPARE(h.clients.size(), 1);
        // An explicit reset still tries again.
        bool done = false;
        // Started without being awaited, because the task ends only when the link is up, and here
        // nobody establishes it. The new client shows that the reset lifted the refusal.
        startTracked(h.service->resetReconnectPolicyAndConnect(), done);
        QCOMPARE(h.clients.size(), 2);
    }

    void watchdogEndsAStuckAttempt()
    {
        Harness h;
        await(h.service->connect());
        QVERIFY(h.service->isConnecting());
        h.advance(11999);
        QVERIFY(h.service->isConnecting());
        h.advance(1);
        QVERIFY(h.log.has("⏱️ Pusher connect watchdog (12s) — resetting stuck connection"));
        QVERIFY(!h.service->isConnecting());
        // The watchdog's reset is counted like a failed first attempt, so the usual 2 s delay with
        // attempt 1 follows.
        QCOMPARE(h.log.lines().last(), scheduled(2, 1));
        h.advance(2000);
        // The stuck client is told to disconnect and detached before its successor exists.
        QCOMPARE(h.clients.size(), 2);
        QVERIFY(h.clients.first());
        QCOMPARE(h.clients.first()->disconnectCalls, 1);
        // The old client reports success after it was replaced. If it were still connected to the
        // service, its socket id would be adopted for a link the service no longer uses, and
        // channels would be signed with it.
        h.clients.first()->establish(QStringLiteral("late.1"));
        QVERIFY(!h.service->isConnected());
        QVERIFY(!h.log.anyStartsWith("✅ Connected to Pusher/Reverb - socket-id: late.1"));
        h.client()->establish(QStringLiteral("2.2"));
        QVERIFY(h.service->isConnected());
    }

    void watchdogAfterEstablishedDoesNothing()
    {
        Harness h;
        h.connectAndEstablish();
        // Five times the watchdog's 12 s: establishing the link must disarm it, or it would tear
        // down a working connection.
        h.advance(60000);
        QVERIFY(!h.log.anyStartsWith("⏱️ Pusher connect watchdog"));
        QVERIFY(h.service->isConnected());
    }

    void waitUntilConnectedEndsWithTheWatchdog()
    {
        Harness h;
        bool done = false;
        // No connect call comes before this; waiting for the link starts the attempt by itself,
        // and with it the watchdog.
        startTracked(h.service->waitUntilConnected(), done);
        QVERIFY(!done);
        h.advance(11999);
        QVERIFY(!done);
        h.advance(1);
        QVERIFY(done);
        // The watchdog released the caller at 12 s, so the 15 s limit of the wait must not have
        // been reached or logged.
        QVERIFY(!h.log.anyStartsWith("⏱️ waitUntilConnected timed out"));
    }

    void waitUntilConnectedEndsWithEstablished()
    {
        Harness h;
        bool first = false;
        bool second = false;
        startTracked(h.service->waitUntilConnected(), first);
        // The second caller must not build another client, since two links would deliver each
        // event twice. It waits for the outcome of the first attempt.
        startTracked(h.service->connect(), second); // joins the running attempt
        QVERIFY(h.log.has("⏳ Pusher connection already in progress, waiting…"));
        QCOMPARE(h.clients.size(), 1);
        QVERIFY(!first && !second);
        h.client()->establish();
        // Checked right after the handshake with no event loop turn between, so the waiters are
        // resumed directly when the link comes up.
        QVERIFY(first && second);
    }

    void waitUntilConnectedTimesOutAfter15s()
    {
        // Without a token the attempt stops at once and releases nobody: only the time-out ends the wait.
        Harness h(kEnv, false);
        bool done = false;
        startTracked(h.service->waitUntilConnected(), done);
        QVERIFY(h.log.has("❌ No auth token found"));
        QVERIFY(h.clients.isEmpty());
        // No retry is planned, as a repeated attempt would find no token either; a new attempt has
        // to be asked for after sign-in.
        QVERIFY(!h.service->isReconnectScheduled());
        h.advance(14999);
        QVERIFY(!done);
        h.advance(1);
        QVERIFY(done);
        QVERIFY(h.log.has("⏱️ waitUntilConnected timed out after 15s"));
    }

    void noNetworkSkipsTheAttempt()
    {
        Harness h;
        h.network.setOnline(false);
        await(h.service->connect());
        QVERIFY(h.log.has("📡 No internet connection, skipping Pusher connection"));
        QVERIFY(h.clients.isEmpty());
    }

    void scheduledReconnectWithoutNetworkWaits()
    {
        Harness h;
        await(h.service->connect());
        h.client()->fail(QStringLiteral("x"));
        h.network.setOnline(false);
        // The planned retry comes due while offline. It builds no client and does not plan itself
        // again, so the next attempt is left to the network coming back and no timer runs in vain.
        h.advance(2000);
        QVERIFY(h.log.has("📡 No internet, will retry when network is restored"));
        QCOMPARE(h.clients.size(), 1);
        QVERIFY(!h.service->isReconnectScheduled());
    }

    // A change takes effect after the network has been quiet for 2 s. The changes here come at 0,
    // 1000 and 2500 ms, and each restarts the wait, so the reaction is due at 4500 ms; without the
    // restart it would have come at 3000 ms.
    void networkChangesAreDebounced()
    {
        Harness h;
        h.network.set(false);
        h.advance(1000);
        h.network.set(true);
        h.advance(1500);
        h.network.set(true);
        h.advance(1999);
        QVERIFY(h.clients.isEmpty());
        h.advance(1);
        QCOMPARE(h.log.count("📡 Network restored, attempting Pusher reconnection..."), 1);
        QCOMPARE(h.clients.size(), 1);
    }

    void networkReconnectRateLimit_data()
    {
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("4.9 s refused") << 4900 << false;
        QTest::newRow("5 s allowed") << 5000 << true;
    }
    void networkReconnectRateLimit()
    {
        QFETCH(int, gapMs);
        QFETCH(bool, allowed);
        Harness h;
        h.network.set(true);
        h.advance(2000); // first network-driven reconnect
        QCOMPARE(h.clients.size(), 1);
        // Code 4001 leaves the service idle with no retry pending. A second client can then come
        // only from the network change, and that is what the limit is about.
        h.client()->fail(QStringLiteral("refused"), 4001); // idle again, nothing pending
        // The gap is measured between the two reactions, and the second again comes 2000 ms after
        // its change. For 4900 ms the change is reported 2900 ms after the first reaction, and
        // 2900 + 2000 gives 4900.
        h.advance(gapMs - 2000);
        h.network.set(true);
        h.advance(2000);
        QCOMPARE(h.clients.size(), allowed ? 2 : 1);
        // The seconds in the message are cut down to whole ones, so 4.9 s reads as 4s. At exactly
        // 5 s the attempt is allowed and the line is absent.
        QCOMPARE(h.log.anyStartsWith("⏳ Reconnection rate limited (last attempt 4s ago)"), !allowed);
    }

    void networkLossMarksTheLinkDown()
    {
        Harness h;
        h.connectAndEstablish();
        h.network.set(false);
        h.advance(2000);
        QVERIFY(h.log.has("📡 Network lost, Pusher will reconnect when network is restored"));
        QVERIFY(!h.service->isConnected());
        QVERIFY(!h.service->isReconnectScheduled());
        // The service marks the link as down by itself and does not tell the client to close. The
        // waiting also needs no timer, because the restored network starts the next attempt.
        QCOMPARE(h.client()->disconnectCalls, 0);
    }

    void afterDisconnectOnlyAResetReconnects()
    {
        Harness h;
        h.connectAndEstablish();
        await(h.service->disconnect());
        QVERIFY(h.log.has("🔌 Disconnected from Pusher"));
        QCOMPARE(h.clients.first()->disconnectCalls, 1);
        // After a sign-out a returning network must not bring the link back. Ten seconds is well
        // beyond the 2 s quiet period, so a reaction would have shown.
        h.network.set(true);
        h.advance(10000);
        QCOMPARE(h.clients.size(), 1);
        bool done = false;
        // The reset lifts the block that disconnect put in place, which makes it the call to use
        // after the next sign-in.
        startTracked(h.service->resetReconnectPolicyAndConnect(), done);
        QCOMPARE(h.clients.size(), 2);
        h.client()->establish();
        QVERIFY(done);
        QVERIFY(h.service->isConnected());
    }

    void queuedListenerBoundOnceAfterEstablished()
    {
        Harness h;
        QList<QJsonValue> got;
        const PusherCallback cb = h.recorder(got);
        h.service->listen("conversation.9", "MessageSent", cb);
        // Registering the same object twice for one channel and event keeps one entry. Two entries
        // would make four deliveries out of the two events below.
        h.service->listen("conversation.9", "MessageSent", cb); // the same object again
        QCOMPARE(h.clients.size(), 1); // listen started the connection
        h.client()->establish();
        QTRY_COMPARE(h.client()->subscribedChannels().count("private-conversation.9"), 1);
        h.client()->acknowledge("private-conversation.9");
        h.client()->deliver("private-conversation.9", "MessageSent", QJsonObject{{"id", 1}});
        h.client()->deliver("private-conversation.9", "MessageSent", QJsonObject{{"id", 2}});
        QCOMPARE(got.size(), 2);
        QCOMPARE(got.first().toObject().value("id").toInt(), 1);
    }

    void reboundAfterEveryReconnect()
    {
        Harness h;
        h.connectAndEstablish();
        QList<QJsonValue> got;
        h.service->listen("group.4", ".UserRecording", h.recorder(got));
        h.client()->drop(QStringLiteral("gone"), 1006);
        h.advance(1000);
        // The service holds the listeners, not the client, so they outlive it and are bound again
        // to each new client.
        QCOMPARE(h.clients.size(), 2);
        h.client()->establish(QStringLiteral("2.2"));
        QVERIFY(h.log.has("✅ Resubscribed to private-group.4 after reconnect"));
        QTRY_COMPARE(h.client()->subscribedChannels(), QStringList{"private-group.4"});
        h.client()->deliver("private-group.4", "UserRecording", QJsonObject{{"n", 1}});
        // The replaced client's late events are ignored.
        QVERIFY(h.clients.first());
        // A late event from the old client carries n = 0. If it were still connected, the listener
        // would run a second time for a link that was given up.
        h.clients.first()->deliver("private-group.4", "UserRecording", QJsonObject{{"n", 0}});
        QCOMPARE(got.size(), 1);
        QCOMPARE(got.first().toObject().value("n").toInt(), 1);
    }

    // The leading dot is removed before the event name is used, so both spellings lead to the same
    // entry and this callback is called once.
    void dottedAndPlainEventNamesAreOne()
    {
        Harness h;
        h.connectAndEstablish();
        QList<QJsonValue> got;
        const PusherCallback cb = h.recorder(got);
        h.service->listen("group.4", ".UserRecording", cb);
        h.service->listen("group.4", "UserRecording", cb);
        h.client()->deliver("private-group.4", "UserRecording", QJsonObject{});
        QCOMPARE(got.size(), 1);
    }

    void listenerRemovedWhileOfflineIsNeverCalled()
    {
        Harness h;
        QList<QJsonValue> kept;
        QList<QJsonValue> removed;
        const PusherCallback keep = h.recorder(kept);
        const PusherCallback drop = h.recorder(removed);
        h.service->listen("conversation.1", "MessageSent", keep);
        h.service->listen("conversation.1", "MessageSent", drop);
        // Removal uses the prefixed channel name and the dotted event, unlike the listen calls,
        // and still finds the entry. Only the given callback object goes; the other listener on
        // the same event stays.
        h.service->removeListener("private-conversation.1", ".MessageSent", drop);
        h.client()->establish();
        h.client()->deliver("private-conversation.1", "MessageSent", QJsonObject{});
        QCOMPARE(kept.size(), 1);
        QCOMPARE(removed.size(), 0);
    }

    void listenerOfAClosedScreenIsNeverCalled()
    {
        Harness h;
        h.connectAndEstablish();
        int calls = 0;
        // Stands for a screen that closes without calling removeListener. The callback is tied to
        // this object, and once it is destroyed the entry must be skipped, because what its
        // function refers to may be gone.
        auto screen = std::make_unique<QObject>();
        h.service->listen("conversation.1", "MessageSent", pusherCallback(screen.get(), [&calls](const QJsonValue &) { ++calls; }));
        h.client()->deliver("private-conversation.1", "MessageSent", QJsonObject{});
        screen.reset();
        h.client()->deliver("private-conversation.1", "MessageSent", QJsonObject{});
        QCOMPARE(calls, 1);
    }

    void failingListenerDoesNotStopOthers()
    {
        Harness h;
        h.connectAndEstablish();
        QList<QJsonValue> got;
        // Registered before the recorder, so the exception is thrown while another listener is
        // still due. It must be caught for each listener separately and logged with event and
        // channel; leaving the dispatch, it would cost the others their event.
        h.service->listen("conversation.1", "MessageSent",
                          pusherCallback(&h.owner, [](const QJsonValue &) { throw CorvessaException(QStringLiteral("bad payload")); }));
        h.service->listen("conversation.1", "MessageSent", h.recorder(got));
        h.client()->deliver("private-conversation.1", "MessageSent", QJsonObject{});
        QVERIFY(h.log.has("❌ Pusher listener error (MessageSent on private-conversation.1): bad payload"));
        QCOMPARE(got.size(), 1);
    }

    void listenersAddedDuringDispatchCountFromTheNextEvent()
    {
        Harness h;
        h.connectAndEstablish();
        QList<QJsonValue> late;
        const PusherCallback lateCb = h.recorder(late);
        // This callback changes the listener table while the service is going through it for the
        // current event. The dispatch must not be upset by that, nor call the newcomer for the
        // same event.
        h.service->listen("conversation.1", "E", pusherCallback(&h.owner, [&](const QJsonValue &) { h.service->listen("conversation.1", "E", lateCb); }));
        h.client()->deliver("private-conversation.1", "E", QJsonObject{});
        QCOMPARE(late.size(), 0);
        // The first callback adds lateCb again here, but it is the same object and is stored once,
        // so the second event reaches it once and not twice.
        h.client()->deliver("private-conversation.1", "E", QJsonObject{});
        QCOMPARE(late.size(), 1);
    }

    void lastListenerGoneUnsubscribesTheChannel()
    {
        Harness h;
        h.connectAndEstablish();
        QList<QJsonValue> got;
        const PusherCallback a = h.recorder(got);
        const PusherCallback b = h.recorder(got);
        h.service->listen("live-broadcasts", "LiveBroadcastEnded", a);
        h.service->listen("live-broadcasts", "Other", b);
        h.service->removeListener("live-broadcasts", "LiveBroadcastEnded", a);
        // One listener is still left on the channel under another event, so the channel must stay
        // open. Only the removal of the last one, whatever its event, sends the unsubscribe.
        QVERIFY(h.client()->sent("pusher:unsubscribe").isEmpty());
        h.service->removeListener("live-broadcasts", "Other", b);
        QVERIFY(h.log.has("🔕 Unsubscribed idle channel live-broadcasts"));
        QCOMPARE(h.client()->sent("pusher:unsubscribe").size(), 1); // its subscribe went out, so it is undone
        h.client()->deliver("live-broadcasts", "Other", QJsonObject{});
        QCOMPARE(got.size(), 0);
    }

    void unsubscribeDropsEveryScreensListeners()
    {
        Harness h;
        h.connectAndEstablish();
        QList<QJsonValue> got;
        h.service->listen("public-live-broadcast.7", "gift.sent", h.recorder(got));
        h.service->listen("public-live-broadcast.7", "chat.sent", h.recorder(got));
        h.client()->acknowledge("live-broadcast.7");
        // Drops the channel with both of its listeners, whatever event they were registered for. A
        // screen that wants to stop only its own listening should use removeListener instead.
        await(h.service->unsubscribe("public-live-broadcast.7"));
        QVERIFY(h.log.has("🔕 Unsubscribed from live-broadcast.7"));
        QCOMPARE(h.client()->sent("pusher:unsubscribe").size(), 1);
        // A later reconnect does not bring them back.
        h.client()->drop(QStringLiteral("x"));
        h.advance(1000);
        h.client()->establish();
        QVERIFY(h.client()->subscribedChannels().isEmpty());
    }

    void subscribeWithoutListeners()
    {
        Harness h;
        h.connectAndEstablish();
        await(h.service->subscribePrivate("user.5", nullptr));
        QVERIFY(h.log.has("✅ Subscribed to private-user.5"));
        // The prefixed name leads to the same key as user.5, so no second subscribe is sent. The
        // same holds below for the public- spelling of status.updates.
        await(h.service->subscribePrivate("private-user.5", nullptr));
        QVERIFY(h.log.has("⚠️ Already subscribed to private-user.5, skipping duplicate subscription"));
        await(h.service->subscribePublic("status.updates", nullptr));
        await(h.service->subscribePublic("public-status.updates", nullptr));
        QVERIFY(h.log.has("✅ Subscribed to public channel: status.updates"));
        QVERIFY(h.log.has("⚠️ Already subscribed to public channel: status.updates"));
        QTRY_COMPARE(h.client()->subscribedChannels(), (QStringList{"private-user.5", "status.updates"}));
        // Channels without listeners are not opened again after a reconnect.
        h.client()->drop(QStringLiteral("x"));
        h.advance(1000);
        h.client()->establish();
        QCoreApplication::processEvents();
        // Reopening after a reconnect goes by the listener table, and these channels have no entry
        // in it. A caller that passes no listener has to subscribe again itself.
        QVERIFY(h.client()->subscribedChannels().isEmpty());
    }

    void subscribeWhileNotConnectedStartsTheLink()
    {
        Harness h;
        await(h.service->subscribePrivate("call.5", nullptr));
        QCOMPARE(h.clients.size(), 1);
        // The line is logged and the call returns before the link is up. The subscribe itself goes
        // out once the client is established, as the last check shows.
        QVERIFY(h.log.has("✅ Subscribed to private-call.5"));
        h.client()->establish();
        QTRY_COMPARE(h.client()->subscribedChannels(), QStringList{"private-call.5"});
    }

    void protocolErrorOnlyLogs()
    {
        Harness h;
        h.connectAndEstablish();
        // Emits the signal directly, without ending the client. An error reported over a working
        // link is logged and must not cost the connection.
        emit h.client()->protocolError(QStringLiteral("Existing subscription to channel x"));
        QVERIFY(h.log.has("❌ Pusher error: Existing subscription to channel x"));
        QVERIFY(h.log.has("ℹ️ Duplicate subscription reported; skipping reconnect"));
        QVERIFY(h.service->isConnected());
        QVERIFY(!h.service->isReconnectScheduled());
    }

    void inboxListenersShareOneReadOfEachFrame()
    {
        Harness h;
        QList<const InboxEvent *> seenBy;
        QList<qint64> ids;
        // Keeps the address of the event next to its id. The addresses are compared and never
        // followed, since the event need not outlive the dispatch.
        const auto record = [&](const InboxEvent &event) {
            seenBy << &event;
            ids << event.messageId();
        };
        const InboxCallback sync = inboxCallback(&h.owner, record);
        const InboxCallback toasts = inboxCallback(&h.owner, record);
        h.service->listenInbox(5, sync); // queued: not connected yet
        h.service->listenInbox(5, toasts);
        // The callback is already registered, so each frame still gives two entries, one for sync
        // and one for toasts.
        h.service->listenInbox(5, sync); // stored once
        h.client()->establish();
        QCOMPARE(h.client()->subscribedChannels(), QStringList{"private-user.5"});

        const QJsonObject broadcast{{"message", QJsonObject{{"id", 7}, {"body", "hi"}}}, {"sender", QJsonObject{{"id", 2}}}};
        h.client()->deliver("private-user.5", "UserInboxMessage", broadcast);
        QCOMPARE(ids, (QList<qint64>{7, 7}));
        // Equal addresses mean that the frame was read once and both callbacks got the same object
        // by reference.
        QCOMPARE(seenBy.first(), seenBy.last()); // one value, no copy per listener
        // The id is found at the top level too, without a message object around it, and the group
        // event reaches the same callbacks. The frame after it has no id and is not handed on at
        // all, so the list grows by two, not four.
        h.client()->deliver("private-user.5", "UserInboxGroupMessage", QJsonObject{{"id", 8}, {"group_id", 3}});
        h.client()->deliver("private-user.5", "UserInboxMessage", QJsonObject{{"body", "no id"}});
        QCOMPARE(ids, (QList<qint64>{7, 7, 8, 8}));

        // Bound again after a reconnect, like every listener; gone with the channel.
        h.client()->drop(QStringLiteral("Connection reset"));
        h.advance(1000);
        h.client()->establish();
        h.client()->deliver("private-user.5", "UserInboxMessage", QJsonObject{{"id", 9}});
        // The list held four ids, and id 9 reached both callbacks once after the reconnect, which
        // makes six. Had they been bound twice, there would be eight.
        QCOMPARE(ids.size(), 6);
        await(h.service->unsubscribe("user.5"));
        h.client()->deliver("private-user.5", "UserInboxMessage", QJsonObject{{"id", 10}});
        QCOMPARE(ids.size(), 6);
    }

    void secondHandshakeIsAProtocolError()
    {
        Harness h;
        h.connectAndEstablish();
        // The same client reports a second handshake. The service drops the link and retries after
        // 1 s as attempt 0, the same as for an ordinary drop.
        h.client()->establish(QStringLiteral("2.2"));
        QVERIFY(!h.service->isConnected());
        QCOMPARE(h.log.lines().last(), scheduled(1, 0));
        // Nothing is signed for the second socket id, now or after the reconnect.
        QList<QJsonValue> got;
        // Registered while the link is down, so it is queued. If the id 2.2 had been adopted, a
        // request signed for it would show up in the count below.
        h.service->listen("conversation.2", "MessageSent", h.recorder(got));
        h.advance(1000);
        QCOMPARE(h.clients.size(), 2);
        h.client()->establish(QStringLiteral("3.3"));
        QCoreApplication::processEvents();
        QCOMPARE(h.authRequests.size(), 1);
        QCOMPARE(h.authRequests.first().socketId, QStringLiteral("3.3"));
    }

    void refusedSubscriptionIsLogged_data()
    {
        // Each row exercises one of two paths to the same log line: the signing call fails, or the
        // server rejects the subscribe. A value of -1 switches that path off, and status 0, no
        // HTTP answer at all, is logged as none.
        QTest::addColumn<int>("authStatus"); // -1: the endpoint signs
        QTest::addColumn<int>("serverStatus"); // -1: the server accepts
        QTest::addColumn<QString>("line");
        const QString prefix = QStringLiteral("❌ Pusher subscription refused for private-conversation.2 ");
        QTest::newRow("auth answer 403") << 403 << -1 << prefix + "(status 403)";
        QTest::newRow("auth endpoint unreachable") << 0 << -1 << prefix + "(status none)";
        QTest::newRow("server subscription_error") << -1 << 401 << prefix + "(status 401)";
    }
    void refusedSubscriptionIsLogged()
    {
        QFETCH(int, authStatus);
        QFETCH(int, serverStatus);
        QFETCH(QString, line);
        Harness h;
        if (authStatus >= 0)
            h.service->setAuthTransport([authStatus](PusherAuthRequest) -> QCoro::Task<PusherAuthResult> {
                throw PusherAuthException(authStatus, QStringLiteral("refused"));
                // Never reached, but the co_return makes the lambda a coroutine. The exception is
                // then stored in the task and reaches the service when it awaits it; without it
                // the throw would leave the plain call.
                co_return {};
            });
        h.connectAndEstablish();
        QList<QJsonValue> got;
        h.service->listen("conversation.2", "MessageSent", h.recorder(got));
        // Lets the signing finish and its refusal be handled before the count. In the server row
        // the same turn lets the subscribe go out before the error event answers it.
        QCoreApplication::processEvents();
        if (serverStatus >= 0)
            h.client()->deliver("private-conversation.2", "pusher:subscription_error",
                                QJsonObject{{"type", "AuthError"}, {"error", "Unauthorized"}, {"status", serverStatus}});
        QCOMPARE(h.log.count(line), 1);
        // A refusal concerns one channel, so the link must stay up with no retry planned; a
        // reconnect would only run into the same refusal.
        QVERIFY(h.service->isConnected());
        QVERIFY(!h.service->isReconnectScheduled());
    }

    void disconnectClearsEverything()
    {
        Harness h;
        QList<QJsonValue> got;
        h.service->listen("conversation.2", "MessageSent", h.recorder(got)); // queued
        h.client()->establish();
        // Disconnect clears the listener table as well as the link. The reset below opens a new
        // link, and the empty channel list shows that nothing from before was bound to it.
        await(h.service->disconnect());
        QVERIFY(!h.service->isConnected());
        // Listeners are gone: a new link binds nothing.
        bool done = false;
        startTracked(h.service->resetReconnectPolicyAndConnect(), done);
        h.client()->establish();
        QVERIFY(done);
        QCoreApplication::processEvents();
        QVERIFY(h.client()->subscribedChannels().isEmpty());
    }

    // A sign-out while the link never came up (no network) still forgets the listeners queued
    // for it: the next account's link binds none of the previous user's channels.
    void disconnectWithoutALinkForgetsQueuedListeners()
    {
        Harness h;
        h.network.setOnline(false);
        QList<QJsonValue> got;
        // While offline, listening stores the entry but builds no client, so disconnect has no
        // link to close here. The clearing must therefore not depend on a client being there.
        h.service->listen("user.5", "UserInboxMessage", h.recorder(got));
        QVERIFY(h.clients.isEmpty());
        await(h.service->disconnect());
        h.network.setOnline(true);
        bool done = false;
        startTracked(h.service->resetReconnectPolicyAndConnect(), done);
        h.client()->establish();
        QVERIFY(done);
        // Runs the queued work before the check, so that a leftover listener would have had its
        // turn to subscribe.
        QCoreApplication::processEvents();
        QVERIFY(h.client()->subscribedChannels().isEmpty());
    }
};

CORVESSA_TEST(PusherServiceTest)
#include "tst_pusher_service.moc"

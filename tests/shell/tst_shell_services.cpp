#include "app/app_composition.h"
#include "core/analytics/usage_actions.h"
#include "core/async/exceptions.h"
#include "core/config/env_config.h"
#include "core/providers/core_providers.h"
#include "core/session/session_keys.h"
#include "features/calls/incoming_call_handler.h"
#include "data/chats/inbox_realtime_sync.h"
#include "features/status/status_realtime_sync.h"
#include "platform/connectivity/fake_connectivity_source.h"
#include "platform/local_socket_single_instance.h"
#include "services/background_sync_worker.h"
#include "services/deep_link_service.h"
#include "realtime/pusher_service.h"
#include "realtime_server.h"
#include "services/product_analytics_service.h"
#include "stand_server.h"
#include "test_registry.h"
#include "test_support.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>

class ShellServicesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void secondLaunchHandsItsCommandLineOver()
    {
        // Gives each run its own socket path and removes the directory at the end. Declared first
        // so that it outlives the objects using the path.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("instance"));
        LocalSocketSingleInstance first(path);
        QVERIFY(first.claim());
        QSignalSpy received(&first, &SingleInstance::argumentsReceived);

        LocalSocketSingleInstance second(path);
        // Fails because the first object still holds the path. A refused claim is what tells a
        // second launch to hand its arguments over instead.
        QVERIFY(!second.claim());
        // The last argument has letters outside ASCII, so the comparison also proves that the text
        // encoding survives the trip.
        const QStringList args{QStringLiteral("corvessa"), QStringLiteral("corvessa://chat/12"), QStringLiteral("ünï")};
        QVERIFY(second.handOver(args));
        // Both ends live in this process, so the message is only read when the event loop runs;
        // QTRY_COMPARE keeps it running while it waits.
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received.at(0).at(0).toStringList(), args);
        // Only this user may connect.
        QCOMPARE(QFile(path).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
                 QFile::Permissions());
    }

    void staleSocketFromACrashedCopyIsReplaced()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("instance"));
        QFile stale(path);
        // A plain file at the socket path plays the leftover of a crashed copy. Nobody listens
        // behind it, so claim() must replace it rather than take it for a running copy.
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        LocalSocketSingleInstance instance(path);
        QVERIFY(instance.claim());
        LocalSocketSingleInstance nobody(dir.filePath(QStringLiteral("other")));
        QVERIFY(!nobody.handOver({QStringLiteral("x")})); // no running copy there
    }

    void oddMessagesAreDropped()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("instance"));
        LocalSocketSingleInstance instance(path);
        QVERIFY(instance.claim());
        QSignalSpy received(&instance, &SingleInstance::argumentsReceived);
        // Two ways to be refused: valid JSON that is an object instead of a list, and a message 10
        // bytes above kMaxMessage with no line end. Each needs its own socket, because the
        // receiver closes the connection.
        for (const QByteArray &message : {QByteArray("{\"not\":\"a list\"}\n"), QByteArray(LocalSocketSingleInstance::kMaxMessage + 10, 'x')}) {
            QLocalSocket socket;
            socket.connectToServer(path);
            QVERIFY(socket.waitForConnected(1000));
            socket.write(message);
            QVERIFY(socket.waitForBytesWritten(1000));
            // The running copy hangs up on anything that is not one list of texts within the limit.
            QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
        }
        QCOMPARE(received.size(), 0);
    }

    void deepLinkWaitsForItsHandler()
    {
        DeepLinkService links;
        QStringList handled;
        links.handleIncomingLink(QStringLiteral("https://example.org")); // not ours
        QVERIFY(!links.pendingLink());
        // No handler is set yet, so the link must be kept. The final comparison expects it ahead
        // of the chat link that arrives later.
        links.handleIncomingLink(QStringLiteral("corvessa://group/4"));
        links.setLinkHandler([&](const QString &link) { handled << link; });
        links.handleIncomingLink(QStringLiteral("corvessa://chat/5"));
        QCOMPARE(handled, QStringList({"corvessa://group/4", "corvessa://chat/5"}));
    }

    void incomingCallResumeIsThrottled()
    {
        TestSandbox sandbox;
        IncomingCallHandler handler(sandbox.clock(), StorageUrlResolver());
        int resumed = 0;
        await(handler.handleAppResumed()); // not initialised: nothing
        handler.initialize([&]() -> QCoro::Task<> {
            ++resumed;
            co_return;
        });
        await(handler.handleAppResumed());
        // One millisecond short of the interval, the next resume is skipped; one more millisecond
        // and it runs. That gives 2 runs from the three calls after initialize(). It also shows
        // that a skipped call does not restart the wait, or the last one would be skipped too.
        sandbox.clock().advance(IncomingCallHandler::kResumeIntervalMs - 1);
        await(handler.handleAppResumed());
        sandbox.clock().advance(1);
        await(handler.handleAppResumed());
        QCOMPARE(resumed, 2);
    }

    void backgroundSyncRunsAtMostOnceAMinute()
    {
        TestSandbox sandbox;
        FakeConnectivitySource connectivity;
        BackgroundSyncWorker worker(sandbox.clock(), connectivity);
        QStringList steps;
        worker.setOutboxSync([&]() -> QCoro::Task<> {
            steps << QStringLiteral("outbox");
            co_return;
        });
        worker.setCatchUpSync([&](bool force) -> QCoro::Task<> {
            steps << (force ? QStringLiteral("catch-up(force)") : QStringLiteral("catch-up"));
            co_return;
        });
        // Must be registered before the call. Qt Test fails the test if the message does not
        // arrive, so this also checks that an unattached worker gives up for that reason.
        QTest::ignoreMessage(QtDebugMsg, "⏭️ Desktop sync skipped (worker not attached)");
        await(worker.triggerSync());
        QVERIFY(steps.isEmpty());
        worker.attach();
        worker.initialize();
        // The second call falls in the same minute and adds no steps. The list is compared without
        // awaiting anything, which works because both callbacks finish without suspending.
        worker.initialize();
        QCOMPARE(steps, QStringList({"outbox", "catch-up"}));
        // One millisecond before the minute is up, an ordinary trigger does nothing and the count
        // stays at 2. The forced one ignores the wait and passes its flag on to the catch-up
        // callback.
        sandbox.clock().advance(59'999);
        await(worker.triggerSync());
        QCOMPARE(steps.size(), 2);
        await(worker.triggerSync(true));
        QCOMPARE(steps.mid(2), QStringList({"outbox", "catch-up(force)"}));
        // A full minute after the forced run an ordinary trigger works again: 4 steps so far plus
        // outbox and catch-up make 6.
        sandbox.clock().advance(60'000);
        await(worker.triggerSync());
        QCOMPARE(steps.size(), 6);
    }

    void failedCatchUpIsNotRecorded()
    {
        TestSandbox sandbox;
        FakeConnectivitySource connectivity;
        BackgroundSyncWorker worker(sandbox.clock(), connectivity);
        worker.attach();
        int runs = 0;
        worker.setCatchUpSync([&](bool) -> QCoro::Task<> {
            ++runs;
            throw CorvessaException(QStringLiteral("offline"));
            // Never reached, but needed: it makes the lambda a coroutine, so the exception is kept
            // in the task and thrown where the worker awaits it, not at the call itself.
            co_return;
        });
        QTest::ignoreMessage(QtDebugMsg, "❌ Desktop background sync error: offline");
        await(worker.triggerSync());
        await(worker.triggerSync()); // the failure did not start the one-minute wait
        QCOMPARE(runs, 2);
    }

    // A repository's usage action, through the program's wiring, is queued by the analytics
    // service once that runs.
    void usageActionsReachTheAnalyticsService()
    {
        TestSandbox sandbox;
        sandbox.env().loadFromText(QStringLiteral("API_BASE_URL=http://127.0.0.1:9/api/v1"));
        ProviderContainer c;
        sandbox.install(c);
        AppComposition::installHooks(c);
        UsageActions &actions = c.read(usageActionsProvider);
        // Recorded before the analytics service has been read from the container, so it is not
        // queued. The checks below prove this: one event, and its conversation_id is 4, not 3.
        actions.record(QStringLiteral("message_sent"), QStringLiteral("chats"), QJsonObject{{"conversation_id", 3}});
        ProductAnalyticsService &analytics = c.read(productAnalyticsProvider);
        actions.record(QStringLiteral("message_sent"), QStringLiteral("chats"), QJsonObject{{"conversation_id", 4}});
        QCOMPARE(analytics.queuedEvents().size(), 1);
        QCOMPARE(analytics.queuedEvents().first().actionKey, std::optional<QString>(QStringLiteral("message_sent")));
        QCOMPARE(analytics.queuedEvents().first().properties.value(QStringLiteral("conversation_id")).toInt(), 4);
    }

    // Quitting ends the analytics session at the service, the time spent in the last section
    // with it; with no session running nothing is sent.
    void quittingEndsTheAnalyticsSession()
    {
        TestSandbox sandbox;
        StandServer server;
        QVERIFY(server.start() != 0);
        sandbox.env().loadFromText(QStringLiteral("API_BASE_URL=") + server.apiBaseUrl());
        ProviderContainer c;
        sandbox.install(c);
        ProductAnalyticsService &analytics = c.read(productAnalyticsProvider);
        // Starts the session as well, which is why sessionUuid() can be dereferenced on the next
        // line.
        await(analytics.trackFeature(QStringLiteral("/chats")));
        const QString uuid = *analytics.sessionUuid();
        QVERIFY(server.world().analytics.sessions.value(uuid).open);
        // These 4,000 ms on the sandbox clock are the time spent in /chats and come back as a
        // duration_seconds of 4 in the last event.
        sandbox.clock().advance(4'000);

        // Returns only once the server has been told: the session is checked right after it with
        // no waiting. The program needs this when quitting, as no event loop may follow.
        AppComposition::endAnalyticsSession(c);
        QVERIFY(!server.world().analytics.sessions.value(uuid).open);
        const QJsonArray events = server.world().analytics.events;
        QCOMPARE(events.last().toObject().value(QStringLiteral("properties")).toObject().value(QStringLiteral("duration_seconds")).toInt(), 4);

        // Drops the requests of the first ending, so that any found afterwards can only come from
        // the second call.
        server.clearRequests();
        AppComposition::endAnalyticsSession(c); // already ended
        QVERIFY(server.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/v1/analytics/session/end")).isEmpty());
    }

    // Both syncs subscribe through the program's realtime link against the stand-in: the inbox
    // sync listens once per user (a forced run binds again without doubling events), the status
    // sync subscribes once.
    void realtimeSyncsSubscribeThroughTheLink()
    {
        TestSandbox sandbox;
        StandServer stand;
        QVERIFY(stand.start() > 0);
        sandbox.env().loadFromText(stand.envFileText());
        const qint64 user = stand.world().users().first().id;
        await(sandbox.secrets().write(SessionKeys::authToken, stand.world().issueToken(user)));
        StandRealtime &realtime = StandRealtime::of(stand);
        const QString channel = QStringLiteral("private-user.%1").arg(user);
        ProviderContainer c;
        sandbox.install(c);

        InboxRealtimeSync &inbox = c.read(inboxRealtimeSyncProvider);
        QTest::ignoreMessage(QtDebugMsg, "📭 InboxRealtimeSync: no user — skipping");
        await(inbox.initialize());
        // Without a stored user the sync must return before it opens the link, not merely leave
        // out the subscription.
        QCOMPARE(realtime.connectionCount(), 0);
        sandbox.prefs().setString(QStringLiteral("user_id"), QString::number(user));
        await(inbox.initialize());
        QCOMPARE(inbox.listeningUser(), std::optional<qint64>(user));
        // The subscription completes over the network after initialize() has returned, so it is
        // waited for. Pushing before that would lose the events.
        QTRY_COMPARE(realtime.subscriberCount(channel), 1);
        await(inbox.initialize()); // already listening for that user
        await(inbox.initialize(true));
        QList<InboxEvent> events;
        QObject::connect(&inbox, &InboxRealtimeSync::inboxEvent, &inbox, [&events](const InboxEvent &event) { events << event; });
        realtime.push(channel, QStringLiteral("UserInboxMessage"), QJsonObject{{"id", 1}, {"conversation_id", 3}});
        realtime.push(channel, QStringLiteral("UserInboxGroupMessage"), QJsonObject{{"id", 2}, {"group_id", 5}});
        QTRY_COMPARE(events.size(), 2);
        // The wait above ends as soon as two events are in. This pause gives duplicates from the
        // forced second binding time to arrive, so the repeated count can catch them.
        QTest::qWait(50);
        QCOMPARE(events.size(), 2);
        QCOMPARE(events.at(1).groupId(), std::optional<qint64>(5));

        StatusRealtimeSync &status = c.read(statusRealtimeSyncProvider);
        await(status.initialize());
        await(status.initialize());
        QVERIFY(status.isInitialized());
        // Still one subscriber although initialize() ran twice.
        QTRY_COMPARE(realtime.subscriberCount(QStringLiteral("status.updates")), 1);
        QSignalSpy created(&status, &StatusRealtimeSync::statusCreated);
        realtime.push(QStringLiteral("status.updates"), QStringLiteral("status.created"), QJsonObject{{"id", 8}});
        QTRY_COMPARE(created.size(), 1);
        await(c.read(pusherServiceProvider).disconnect());
    }
};

CORVESSA_TEST(ShellServicesTest)
#include "tst_shell_services.moc"

#include "app/app_composition.h"
#include "core/async/exceptions.h"
#include "core/config/env_config.h"
#include "core/api/api_service.h"
#include "core/providers/core_providers.h"
#include "data/chat_session.h"
#include "features/auth/auth_notifier.h"
#include "features/bootstrap/post_sign_in_bootstrap.h"
#include "data/chats/inbox_realtime_sync.h"
#include "features/notifications/desktop_notification_service.h"
#include "features/notifications/notification_manager.h"
#include "features/notifications/notification_providers.h"
#include "features/status/status_realtime_sync.h"
#include "log_capture.h"
#include "platform/notifications/fake_desktop_notifier.h"
#include "realtime/pusher_service.h"
#include "realtime_server.h"
#include "services/background_sync_worker.h"
#include "services/bot_contact_registry.h"
#include "stand_server.h"
#include "test_registry.h"
#include "test_support.h"

#include <QTest>

#include <memory>

namespace {
// The nine steps, with the words of their failure line.
struct Hook {
    const Provider<SessionHook> *provider;
    const char *name;
    const char *failureWords;
};

// The short name is what a stub records and throws, so it has to match the entry in kOrder; the
// failure words have to match the logged text exactly.
const Hook kHooks[] = {
    {&BootstrapHooks::realtimeConnectProvider, "realtime", "Pusher connect failed"},
    {&BootstrapHooks::notificationsReadyProvider, "notifications", "notification init failed"},
    {&BootstrapHooks::inboxSyncProvider, "inbox", "InboxRealtimeSync init failed"},
    {&BootstrapHooks::statusSyncProvider, "status", "StatusRealtimeSync init failed"},
    {&BootstrapHooks::dismissedCallKeysProvider, "callKeys", "dismissed call keys hydrate failed"},
    {&BootstrapHooks::incomingCallHandlerProvider, "calls", "IncomingCallHandler init failed"},
    {&BootstrapHooks::messageSyncProvider, "sync", "message sync failed"},
    {&BootstrapHooks::botContactsProvider, "bots", "bot registry sync failed"},
    {&BootstrapHooks::chatListsProvider, "lists", "Spotlight index failed"},
};

// Stated apart from the table, so reordering kHooks does not change what the test expects. It also
// serves as the list of failing steps when all of them should fail.
const QStringList kOrder{"realtime", "notifications", "inbox", "status", "callKeys", "calls", "sync", "bots", "lists"};
} // namespace

class BootstrapTest : public QObject {
    Q_OBJECT
private:
    // Declared before the container, so the reverse order of member destruction lets the sandbox
    // outlive it even without cleanup().
    std::unique_ptr<TestSandbox> _sandbox;
    std::unique_ptr<ProviderContainer> _container;
    QStringList _ran;

    // Every step records its name; the failing ones then throw "<name> down".
    void installSteps(const QStringList &failing)
    {
        // The lambdas run after this loop has ended, so name and fails are captured by value. They
        // also hold `this`, which stays valid because cleanup() drops the container before the
        // test object goes.
        for (const Hook &hook : kHooks)
            _container->read(*hook.provider).install([this, name = QString::fromLatin1(hook.name), fails = failing.contains(QString::fromLatin1(hook.name))]() -> QCoro::Task<> {
                // Recorded before the throw, so a failing step still counts as having run and _ran
                // can be compared with the whole of kOrder.
                _ran.append(name);
                if (fails)
                    throw CorvessaException(name + QStringLiteral(" down"));
                // Makes the lambda a coroutine: an exception thrown above is kept in the task and
                // comes out where the task is awaited, not where the step is called.
                co_return;
            });
    }

private Q_SLOTS:
    void init()
    {
        _sandbox = std::make_unique<TestSandbox>();
        _sandbox->prefs().setInt("user_id", 5);
        _container = std::make_unique<ProviderContainer>();
        _sandbox->install(*_container);
        _ran.clear();
    }

    void cleanup()
    {
        // The container goes first, since the sandbox was installed into it.
        _container.reset();
        _sandbox.reset();
    }

    void everyStepRunsInOrderAndEachFailureLogsOnce_data()
    {
        QTest::addColumn<QStringList>("failing");
        QTest::newRow("all succeed") << QStringList{};
        QTest::newRow("notifications fail") << QStringList{"notifications"};
        // All nine steps throw and all nine must still be recorded: a failure may not keep the
        // later steps from running.
        QTest::newRow("service unreachable") << kOrder;
    }

    void everyStepRunsInOrderAndEachFailureLogsOnce()
    {
        QFETCH(QStringList, failing);
        installSteps(failing);
        // ignoreMessage fails the test when the announced line does not come, so these calls check
        // the log as well as silence it, and they must precede the bootstrap. For "notifications"
        // the line is "⚠️ Post-auth notification init failed: notifications down".
        for (const Hook &hook : kHooks)
            if (failing.contains(QString::fromLatin1(hook.name)))
                QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("⚠️ Post-auth %1: %2 down")
                                                                 .arg(QString::fromLatin1(hook.failureWords), QString::fromLatin1(hook.name))));
        await(bootstrapAfterAuth(_container.get()));
        QCOMPARE(_ran, kOrder);
    }

    // A sign-out stops the link from reconnecting; the realtime step of the next sign-in turns
    // that back on, so a link that drops later is scheduled to come back.
    void realtimeStepRestoresReconnecting()
    {
        StandServer server;
        server.start();
        _sandbox->env().loadFromText(server.envFileText());
        await(_container->read(apiServiceProvider).saveToken(server.world().issueToken(1)));
        AppComposition::installHooks(*_container);
        PusherService &pusher = _container->read(pusherServiceProvider);
        await(pusher.disconnect());
        await(_container->read(BootstrapHooks::realtimeConnectProvider).run());
        QVERIFY(pusher.isConnected());
        QCOMPARE(pusher.reconnectAttempts(), 0);
        StandRealtime::of(server).closeAll(4100, "try later");
        // The close arrives through the event loop, hence the polling. The reconnect must already
        // be scheduled once the link counts as disconnected.
        QTRY_VERIFY(!pusher.isConnected());
        QVERIFY(pusher.isReconnectScheduled());
        // The server is a local and goes before cleanup() drops the container, so the link is
        // closed while its peer still exists.
        await(pusher.disconnect());
    }

    // A sign-in against the stand-in with the program's own wiring: each step does its work.
    // Running the bootstrap again subscribes nothing twice and runs the catch-up past its
    // throttle.
    void signInStartsTheSignedInServices()
    {
        // init() stored 5; with that removed, the id read after the sign-in has to come from the
        // sign-in.
        _sandbox->prefs().remove("user_id");
        StandServer server;
        QVERIFY(server.start() > 0);
        _sandbox->env().loadFromText(server.envFileText());
        ProviderContainer &c = *_container;
        // Must be in place before the notifier is first read; the cast to FakeDesktopNotifier
        // below relies on it.
        c.overrideWith(desktopNotifierProvider, [](ProviderContainer &) -> std::unique_ptr<DesktopNotifier> {
            return std::make_unique<FakeDesktopNotifier>();
        });
        AppComposition::installHooks(c);

        LogCapture log;
        const QString phone = QStringLiteral("0241234567");
        await(c.read(authProvider).loginWithPhone(phone));
        // The test does not start the bootstrap itself here: verifying the code does. What is
        // checked below without polling must be up by the time this await returns.
        await(c.read(authProvider).verifyOtp(phone, server.world().demoCode()));
        QVERIFY(c.read(authProvider).value().isSignedIn());
        const std::optional<qint64> user = _sandbox->prefs().getInt("user_id");
        QVERIFY(user);
        const QString inbox = QStringLiteral("private-user.%1").arg(*user);
        StandRealtime &realtime = StandRealtime::of(server);

        QVERIFY(c.read(pusherServiceProvider).isConnected());
        NotificationManager &notifications = c.read(notificationManagerProvider);
        QVERIFY(notifications.isStarted());
        QVERIFY(notifications.service().userChannelWired());
        QCOMPARE(static_cast<FakeDesktopNotifier &>(c.read(desktopNotifierProvider)).initializations(), 1);
        QVERIFY(!server.requestsTo("GET", "/api/v1/notification-settings").isEmpty());
        QCOMPARE(c.read(inboxRealtimeSyncProvider).listeningUser(), user);
        QVERIFY(c.read(statusRealtimeSyncProvider).isInitialized());
        // Polled, because the server handles the subscribe frames some time after the client sent
        // them.
        QTRY_COMPARE(realtime.subscriberCount(inbox), 1);
        QTRY_COMPARE(realtime.subscriberCount(QStringLiteral("status.updates")), 1);
        QVERIFY(c.read(backgroundSyncWorkerProvider).isAttached());
        QVERIFY(c.exists(chatSessionProvider)); // the forced run flushed the account's send queues
        QVERIFY(c.read(botContactRegistryProvider).isLoaded());
        QTRY_VERIFY(!server.requestsTo("GET", "/api/v1/bots").isEmpty());
        for (const char *installed : {"realtime connect", "notifications ready", "inbox realtime sync", "status realtime sync", "message sync", "bot contacts"})
            QVERIFY2(!log.has(QString::fromLatin1(installed) + QStringLiteral(": nothing installed yet")), installed);
        QVERIFY(!log.mentions(QStringLiteral("realtime link not available")));
        QVERIFY(!log.has(QStringLiteral("⏭️ Desktop sync skipped (worker not attached)")));
        QVERIFY(!log.anyStartsWith(QStringLiteral("⚠️ Post-auth")));

        // Counts the subscribe frames the server has received for the inbox channel. The
        // comparison yields 0 or 1, so frames for other channels add nothing.
        const auto subscriptions = [&realtime, &inbox] {
            int count = 0;
            for (const QJsonObject &frame : realtime.receivedEvents(QStringLiteral("pusher:subscribe")))
                count += frame.value(QStringLiteral("data")).toObject().value(QStringLiteral("channel")).toString() == inbox;
            return count;
        };
        const int subscribed = subscriptions();
        // Emptied so that the throttle check sees the second run's lines only.
        log.clear();
        await(c.read(bootstrapAfterAuthProvider).run());
        QCOMPARE(subscriptions(), subscribed);
        QVERIFY(!log.anyStartsWith(QStringLiteral("⏭️ Desktop sync throttled")));
        await(c.read(pusherServiceProvider).disconnect());
    }

    void stepsNotYetProvidedAreSkipped()
    {
        // No step was installed, so what this shows is that the bootstrap gets through its empty
        // hooks without throwing.
        await(bootstrapAfterAuth(_container.get()));
        QVERIFY(_ran.isEmpty());
    }
};

CORVESSA_TEST(BootstrapTest)
#include "tst_bootstrap.moc"

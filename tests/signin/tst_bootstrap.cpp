#include "core/async/exceptions.h"
#include "core/config/env_config.h"
#include "core/api/api_service.h"
#include "core/providers/core_providers.h"
#include "features/bootstrap/post_sign_in_bootstrap.h"
#include "features/status/status_realtime_sync.h"
#include "realtime/pusher_service.h"
#include "realtime_server.h"
#include "services/background_sync_worker.h"
#include "services/inbox_realtime_sync.h"
#include "services/realtime_sync_providers.h"
#include "stand_server.h"
#include "test_registry.h"
#include "test_support.h"

#include <QTest>

#include <memory>

namespace {
// The steps that go through hooks, with the words of their failure line.
struct Hook {
    const Provider<SessionHook> *provider;
    const char *name;
    const char *failureWords;
};

const Hook kHooks[] = {
    {&BootstrapHooks::realtimeConnectProvider, "realtime", "Pusher connect failed"},
    {&BootstrapHooks::notificationsReadyProvider, "notifications", "notification init failed"},
    {&BootstrapHooks::dismissedCallKeysProvider, "callKeys", "dismissed call keys hydrate failed"},
    {&BootstrapHooks::incomingCallHandlerProvider, "calls", "IncomingCallHandler init failed"},
    {&BootstrapHooks::botContactsProvider, "bots", "bot registry sync failed"},
    {&BootstrapHooks::chatListsProvider, "lists", "Spotlight index failed"},
};

const QStringList kOrder{"realtime", "notifications", "inbox", "status", "callKeys", "calls", "sync", "bots", "lists"};
} // namespace

class BootstrapTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TestSandbox> _sandbox;
    std::unique_ptr<ProviderContainer> _container;
    QStringList _ran;

    // Every step records its name; the failing ones then throw "<name> down".
    void installSteps(const QStringList &failing)
    {
        const auto step = [this, failing](const QString &name) {
            return [this, name, fails = failing.contains(name)]() -> QCoro::Task<> {
                _ran.append(name);
                if (fails)
                    throw CorvessaException(name + QStringLiteral(" down"));
                co_return;
            };
        };
        for (const Hook &hook : kHooks)
            _container->read(*hook.provider).install(step(QString::fromLatin1(hook.name)));
        _container->read(inboxRealtimeSyncProvider).setSubscribe([run = step("inbox")](qint64) { return run(); });
        _container->read(statusRealtimeSyncProvider).setSubscribe(step("status"));
        // Recorded as "sync" only when forced, as the catch-up after a sign-in must be.
        BackgroundSyncWorker::instance().setCatchUpSync(
            [forced = step("sync"), plain = step("unforced sync")](bool force) { return force ? forced() : plain(); });
    }

private Q_SLOTS:
    void init()
    {
        _sandbox = std::make_unique<TestSandbox>();
        _sandbox->prefs().setInt("user_id", 5);
        _container = std::make_unique<ProviderContainer>();
        _ran.clear();
        installPostSignInBootstrap(*_container);
    }

    void cleanup()
    {
        BackgroundSyncWorker::instance().setCatchUpSync({});
        BackgroundSyncWorker::instance().attach(nullptr);
        _container.reset();
        _sandbox.reset();
    }

    void everyStepRunsInOrderAndEachFailureLogsOnce_data()
    {
        QTest::addColumn<QStringList>("failing");
        QTest::newRow("all succeed") << QStringList{};
        QTest::newRow("notifications fail") << QStringList{"notifications"};
        QTest::newRow("service unreachable") << kOrder;
    }

    void everyStepRunsInOrderAndEachFailureLogsOnce()
    {
        QFETCH(QStringList, failing);
        installSteps(failing);
        for (const Hook &hook : kHooks)
            if (failing.contains(QString::fromLatin1(hook.name)))
                QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("⚠️ Post-auth %1: %2 down")
                                                                 .arg(QString::fromLatin1(hook.failureWords), QString::fromLatin1(hook.name))));
        await(_container->read(bootstrapAfterAuthProvider).run());
        QCOMPARE(_ran, kOrder);
    }

    // The inbox channel is subscribed once per user; the catch-up is forced past its throttle.
    void secondRunForTheSameUser()
    {
        installSteps({});
        await(bootstrapAfterAuth(_container.get()));
        await(bootstrapAfterAuth(_container.get()));
        QCOMPARE(_ran.count("inbox"), 1);
        QCOMPARE(_ran.count("sync"), 2);
        QCOMPARE(_ran.count("lists"), 2);
    }

    // A sign-out stops the link from reconnecting; the realtime step of the next sign-in turns
    // that back on, so a link that drops later is scheduled to come back.
    void realtimeStepRestoresReconnecting()
    {
        StandServer server;
        server.start();
        EnvConfig::instance().loadFromText(server.envFileText());
        await(_container->read(apiServiceProvider).saveToken(server.world().issueToken(1)));
        installBootstrapServices(*_container);
        PusherService &pusher = _container->read(pusherServiceProvider);
        await(pusher.disconnect());
        await(_container->read(BootstrapHooks::realtimeConnectProvider).run());
        QVERIFY(pusher.isConnected());
        QCOMPARE(pusher.reconnectAttempts(), 0);
        StandRealtime::of(server).closeAll(4100, "try later");
        QTRY_VERIFY(!pusher.isConnected());
        QVERIFY(pusher.isReconnectScheduled());
        await(pusher.disconnect());
    }

    void stepsNotYetProvidedAreSkipped()
    {
        await(bootstrapAfterAuth(_container.get()));
        QVERIFY(_ran.isEmpty());
    }
};

CORVESSA_TEST(BootstrapTest)
#include "tst_bootstrap.moc"

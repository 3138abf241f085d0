// A tapped toast through the program's own wiring: the shell hooks install the router behind the
// notifications, so a click brings the window back from the tray and shows the chat.
#include "app/shell_hooks.h"
#include "core/config/env_config.h"
#include "core/providers/core_providers.h"
#include "features/notifications/notification_manager.h"
#include "features/notifications/desktop_notification_service.h"
#include "platform/connectivity/fake_connectivity_source.h"
#include "platform/notifications/fake_desktop_notifier.h"
#include "services/background_sync_worker.h"
#include "shell_fixture.h"
#include "test_registry.h"

#include <QTest>

class NotificationTapsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void clickOnAMessageToastShowsTheChat()
    {
        // No token: the manager starts without a realtime channel, which this test does not need.
        EnvConfig::instance().loadFromText(QStringLiteral("API_BASE_URL=http://127.0.0.1:9/api/v1"));
        // The realtime connection the manager reads follows this network, not the machine's;
        // both outlive the container.
        FakeConnectivitySource network;
        struct NetworkInstalled {
            explicit NetworkInstalled(ConnectivitySource *source) { ConnectivitySource::setInstance(source); }
            ~NetworkInstalled() { ConnectivitySource::setInstance(nullptr); }
        } installed(&network);
        ShellFixture fx;
        FakeDesktopNotifier notifier;
        DesktopNotifier::setInstance(&notifier);
        fx.container.read(routerRefreshNotifierProvider).set(QStringLiteral("t0k"));
        ShellHooks hooks = ShellHooks::fromContainer(fx.container);
        AppRouter &router = fx.container.read(routerProvider);
        router.go(QStringLiteral("/settings"));
        fx.window->skipTaskbar = true; // hidden to the tray
        fx.container.read(currentSectionProvider).setSection(QStringLiteral("/calls"));

        await(hooks.ensureNotificationsReady());
        NotificationManager *manager = NotificationManager::instance();
        QVERIFY(manager);
        await(manager->service().showLocalNotification(QStringLiteral("Ada"), QStringLiteral("hi"), QJsonObject{{"conversation_id", 12}},
                                                       std::nullopt, QStringLiteral("Ada")));
        QCOMPARE(notifier.shown().size(), 1);
        const FakeDesktopNotifier::Shown shown = notifier.shown().first();
        notifier.activate(DesktopToastActivation{shown.id, std::nullopt, std::nullopt, shown.toast.payload, {}, false});

        QTRY_COMPARE(router.path(), QStringLiteral("/chats"));
        QCOMPARE(fx.container.read(selectedConversationProvider).value(), std::optional<qint64>(12));
        QCOMPARE(fx.container.read(currentSectionProvider).value(), QStringLiteral("/chats"));
        QVERIFY(!fx.window->skipTaskbar);
        QVERIFY(fx.window->visible);
        QVERIFY(fx.window->calls.contains(QStringLiteral("focus")));

        NotificationManager::reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DesktopNotifier::setInstance(nullptr);
        // The hooks gave the process-wide worker a flush over this container, which ends here.
        BackgroundSyncWorker::instance().setOutboxSync({});
    }
};

CORVESSA_TEST(NotificationTapsTest)
#include "tst_notification_taps.moc"

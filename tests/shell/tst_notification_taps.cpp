// A tapped toast through the program's own wiring: the composition root installs the router behind the
// notifications, so a click brings the window back from the tray and shows the chat.
#include "app/app_composition.h"
#include "core/config/env_config.h"
#include "core/providers/core_providers.h"
#include "features/notifications/notification_manager.h"
#include "features/notifications/notification_providers.h"
#include "features/notifications/desktop_notification_service.h"
#include "platform/connectivity/fake_connectivity_source.h"
#include "platform/notifications/fake_desktop_notifier.h"
#include "shell_fixture.h"
#include "test_registry.h"

#include <QTest>

class NotificationTapsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void clickOnAMessageToastShowsTheChat()
    {
        // No token: the manager starts without a realtime channel, which this test does not need.
        // The realtime connection the manager reads follows this network, not the machine's; it
        // outlives the container.
        FakeConnectivitySource network;
        ShellFixture fx;
        fx.container.overrideWithValue(connectivitySourceProvider, network);
        fx.container.overrideWith(desktopNotifierProvider, [](ProviderContainer &) -> std::unique_ptr<DesktopNotifier> {
            return std::make_unique<FakeDesktopNotifier>();
        });
        auto &notifier = static_cast<FakeDesktopNotifier &>(fx.container.read(desktopNotifierProvider));
        fx.container.read(routerRefreshNotifierProvider).set(signedInWith(QStringLiteral("t0k")));
        AppComposition::installHooks(fx.container);
        ShellHooks hooks = AppComposition::shellHooks(fx.container);
        AppRouter &router = fx.container.read(routerProvider);
        router.go(QStringLiteral("/settings"));
        fx.window->skipTaskbar = true; // hidden to the tray
        fx.container.read(currentSectionProvider).setSection(QStringLiteral("/calls"));

        await(hooks.ensureNotificationsReady());
        NotificationManager *manager = &fx.container.read(notificationManagerProvider);
        QVERIFY(manager->isStarted());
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
    }
};

CORVESSA_TEST(NotificationTapsTest)
#include "tst_notification_taps.moc"

#include "app/app_composition.h"

#include "app/my_app.h"
#include "app/root_window.h"
#include "app/router/app_routes.h"
#include "core/analytics/usage_actions.h"
#include "core/async/clock.h"
#include "core/async/launch.h"
#include "core/diagnostics/process_footprint.h"
#include "core/logging/log_categories.h"
#include "core/config/env_config.h"
#include "core/prefs/preferences.h"
#include "core/providers/core_providers.h"
#include "core/secure/keychain_secure_store.h"
#include "core/session/session_hook.h"
#include "core/theme/theme_mode_notifier.h"
#include "data/chat_session.h"
#include "app/composition/data_providers.h"
#include "features/notifications/session_message_toasts.h"
#include "data/session_unread_total.h"
#include "features/auth/auth_notifier.h"
#include "features/auth/ui/flag_pictures.h"
#include "features/bootstrap/post_sign_in_bootstrap.h"
#include "features/calls/call_manager.h"
#include "features/calls/incoming_call_handler.h"
#include "features/calls/fake_media_script_listener.h"
#include "features/calls/incoming_call_ringer.h"
#include "features/calls/chat_call_gateway.h"
#include "core/session/session_keys.h"
#include "data/chats/chat_list_source.h"
#include "data/chats/chat_providers.h"
#include "data/chats/chat_repository.h"
#include "data/chats/inbox_realtime_sync.h"
#include "data/chats/message_sync_service.h"
#include "data/chats/sidebar_inbox_bump.h"
#include "features/multi_account/ui/account_switcher_screen.h"
#include "features/notifications/desktop_inbox_notification.h"
#include "features/notifications/notification_manager.h"
#include "features/notifications/notification_navigator.h"
#include "features/notifications/notification_providers.h"
#include "features/status/status_realtime_sync.h"
#include "platform/connectivity/system_connectivity_source.h"
#include "platform/microphone/fake_microphone_permission.h"
#include "widgets/desktop_microphone_permission.h"
#include "platform/ui/linux_taskbar_overlay.h"
#include "platform/ui/linux_tray_icon.h"
#include "platform/ui/widget_window_control.h"
#include "utils/platform_file_providers.h"
#include "utils/share_service_provider.h"
#include "realtime/pusher_service.h"
#include "services/background_sync_worker.h"
#include "services/bot_contact_registry.h"
#include "services/desktop_window_service.h"
#include "services/product_analytics_service.h"
#include "services/shell_providers.h"
#include "services/sidebar_unread_total.h"
#include "shell/account_switch.h"
#include "widgets/desktop_typography.h"
#include "widgets/screen_slot.h"
#include "widgets/share_text_dialog.h"
#include "widgets/snackbar_helper.h"

#include <QDebug>
#include <QEventLoop>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace {

// The reset matters after a sign-out: that stopped reconnecting, and a plain connect would leave
// the link without its back-off once it drops again.
QCoro::Task<> connectRealtime(QPointer<ProviderContainer> c)
{
    co_await c->read(pusherServiceProvider).resetReconnectPolicyAndConnect();
}

// The first call sets the manager up; later ones move its wiring onto the signed-in user.
QCoro::Task<> prepareNotifications(QPointer<ProviderContainer> c)
{
    co_await c->read(notificationManagerProvider).ensureReady();
    if (stillAlive(c))
        co_await c->read(desktopInboxNotificationProvider).loadFromApi(&c->read(apiServiceProvider), &c->read(preferencesProvider));
}

QCoro::Task<> readyNotifications(QPointer<ProviderContainer> c)
{
    co_await c->read(notificationManagerProvider).ensureReady();
}

// After a sign-in the catch-up runs past the worker's one-minute throttle.
QCoro::Task<> forcedMessageSync(QPointer<ProviderContainer> c)
{
    BackgroundSyncWorker &worker = c->read(backgroundSyncWorkerProvider);
    worker.attach();
    co_await worker.triggerSync(true);
}

// Both lists through the current repository, which fills the cache; lists already shown take the
// new rows without a loading state.
QCoro::Task<> loadChatLists(QPointer<ProviderContainer> c)
{
    if (c->exists(optimizedConversationsProvider))
        co_await c->read(optimizedConversationsProvider).refreshSilently();
    else
        co_await c->read(chatRepositoryProvider).getConversations();
    if (!stillAlive(c))
        co_return;
    if (c->exists(optimizedGroupsProvider))
        co_await c->read(optimizedGroupsProvider).refreshSilently();
    else
        co_await c->read(chatRepositoryProvider).getGroups();
}

// The window came back: a call state the service no longer knows goes, and an invite that came
// while the window was away rings.
QCoro::Task<> recheckCallsOnResume(QPointer<ProviderContainer> c)
{
    co_await c->read(chatCallGatewayProvider).reconcileLocalCallStateWithServer();
    if (stillAlive(c))
        co_await c->read(incomingCallRingerProvider).fetchPendingInvite();
}

} // namespace

AppComposition::AppComposition(QStringList arguments) : _arguments(std::move(arguments)) {}

AppComposition::~AppComposition()
{
    endAnalyticsSession(_container);
    _root.reset();
    SnackbarHelper::setClock(nullptr);
}

bool AppComposition::claimInstance()
{
    if (!_singleInstance.claim())
        return !_singleInstance.handOver(_arguments);
    // A later launch hands its command line over, even while this one is still starting: its
    // first link waits in the deep-link service until the root view follows links.
    QObject::connect(&_singleInstance, &SingleInstance::argumentsReceived, &_singleInstance, [this](const QStringList &arguments) {
        if (_window)
            _container.read(desktopWindowServiceProvider).showMainWindow();
        _deepLinks.initialize(arguments);
    });
    return true;
}

void AppComposition::start()
{
    launchGuarded(startUp(), QStringLiteral("Start-up"));
}

void AppComposition::installHooks(ProviderContainer &c)
{
    const QPointer<ProviderContainer> guarded(&c);
    // The badge, the tray and the rail count what the chat sidebar shows.
    c.overrideWith(sidebarUnreadTotalProvider, [](ProviderContainer &container) {
        return std::make_unique<SidebarUnreadTotal>(container.read(chatListSourceProvider));
    });
    c.read(bootstrapAfterAuthProvider).install([guarded] { return bootstrapAfterAuth(guarded); });
    c.read(BootstrapHooks::realtimeConnectProvider).install([guarded] { return connectRealtime(guarded); });
    c.read(BootstrapHooks::notificationsReadyProvider).install([guarded] { return prepareNotifications(guarded); });
    c.read(BootstrapHooks::inboxSyncProvider).install([&c] {
        // The signed-in account's chat session hears the inbox from its first message on, and its
        // new messages make the toasts.
        c.read(chatSessionProvider);
        c.read(sessionMessageToastsProvider);
        return c.read(inboxRealtimeSyncProvider).initialize(false);
    });
    c.read(BootstrapHooks::statusSyncProvider).install([&c] { return c.read(statusRealtimeSyncProvider).initialize(); });
    c.read(BootstrapHooks::incomingCallHandlerProvider).install([&c, guarded]() -> QCoro::Task<> {
        // Calls to the user ring from the user's own channels and from every other road the
        // handler takes an invite from.
        IncomingCallRinger &ringer = c.read(incomingCallRingerProvider);
        c.read(incomingCallHandlerProvider)
            .initialize([guarded] { return recheckCallsOnResume(guarded); },
                        [&ringer](QVariantMap signal) { return ringer.handleCallSignal(std::move(signal)); },
                        [&ringer](QVariantMap invite) { return ringer.handleTappedInvite(std::move(invite)); });
        if (const std::optional<qint64> me = c.read(preferencesProvider).getInt(SessionKeys::userId)) {
            co_await ringer.start(*me);
            c.read(fakeMediaScriptListenerProvider).start(*me);
        }
    });
    c.read(BootstrapHooks::messageSyncProvider).install([guarded] { return forcedMessageSync(guarded); });
    c.read(BootstrapHooks::botContactsProvider).install([&c] {
        return loadBotContactsAfterSignIn(c.read(botContactRegistryProvider), c.read(apiServiceProvider));
    });
    c.read(BootstrapHooks::chatListsProvider).install([guarded] { return loadChatLists(guarded); });

    // Every message goes through the signed-in account's sender; its waiting queues try again
    // when the network returns and with each background sync.
    installSendingRoad(c);
    // Only a signed-in account's session sends; it picks up its own waiting messages when it starts.
    const auto flushOutbox = [&c]() -> QCoro::Task<> {
        if (c.exists(chatSessionProvider))
            c.read(chatSessionProvider).sender().resume();
        co_return;
    };
    c.read(outboxFlushProvider).install(flushOutbox);
    c.read(backgroundSyncWorkerProvider).setOutboxSync(flushOutbox);
    c.read(backgroundSyncWorkerProvider).setCatchUpSync([&c](bool force) { return c.read(messageSyncServiceProvider).syncInbox(force); });
    c.read(forcedBackgroundSyncProvider).install([&c] { return c.read(backgroundSyncWorkerProvider).triggerSync(true); });

    // Key actions (a message sent…) go to the product analytics service, once it runs.
    c.read(usageActionsProvider).install([&c](const QString &action, const QString &feature, const QJsonObject &properties) {
        ProductAnalytics::action(c, action, feature, properties);
    });

    // The rail's account dialog shows the account switcher.
    c.read(accountSwitcherSlotProvider).install([&c]() -> QWidget * {
        try {
            return new AccountSwitcherScreen(accountSwitcherDeps(c, c.read(signInNavigatorProvider)));
        } catch (...) {
            qCDebug(lcShell).noquote() << QStringLiteral("❌ Cannot open the screen: ") + describeException(std::current_exception());
            return nullptr;
        }
    });

    // Tapped toasts open their chat through the router.
    c.read(notificationNavigatorProvider).install([&c](const QString &location) { c.read(routerProvider).go(location); },
                                                  [&c] { return c.read(routerProvider).path(); });
}

ShellHooks AppComposition::shellHooks(ProviderContainer &c)
{
    const QPointer<ProviderContainer> guarded(&c);
    ShellHooks hooks;
    hooks.ensureNotificationsReady = [guarded] { return readyNotifications(guarded); };
    hooks.isRealtimeConnected = [&c] { return c.read(pusherServiceProvider).isConnected(); };
    hooks.resetReconnectPolicyAndConnect = [&c] {
        launchGuarded(c.read(pusherServiceProvider).resetReconnectPolicyAndConnect(), QStringLiteral("Realtime reconnect"));
    };
    hooks.checkAuthStatus = [&c] { return c.read(authProvider).checkAuthStatus(); };
    hooks.isSignedIn = [&c] { return c.read(authProvider).value().isSignedIn(); };
    hooks.hasSession = [&c] { return c.read(authProvider).value().showsSignedIn(); };
    hooks.watchSignIn = [&c](QObject *context, std::function<void()> changed) {
        return QObject::connect(&c.read(authProvider), &StateCellBase::changed, context, std::move(changed));
    };
    hooks.initializeInboxRealtimeSync = [&c](bool force) { return c.read(inboxRealtimeSyncProvider).initialize(force); };
    hooks.initializeStatusRealtimeSync = [&c] { return c.read(statusRealtimeSyncProvider).initialize(); };
    hooks.startBackgroundSyncWorker = [&c] {
        BackgroundSyncWorker &worker = c.read(backgroundSyncWorkerProvider);
        worker.attach();
        worker.initialize();
    };
    hooks.triggerBackgroundSync = [&c](bool force) { return c.read(backgroundSyncWorkerProvider).triggerSync(force); };
    hooks.handleAppResumed = [&c] { return c.read(incomingCallHandlerProvider).handleAppResumed(); };
    hooks.retryPendingEndCalls = [&c] { return c.read(callManagerProvider).retryPendingEndCalls(); };
    hooks.retryPendingLeaveCalls = [&c] { return c.read(callManagerProvider).retryPendingLeaveCalls(); };
    hooks.retryPendingDeclineCalls = [&c] { return c.read(callManagerProvider).retryPendingDeclineCalls(); };
    return hooks;
}

void AppComposition::followDeepLinks(DeepLinkService &links, MyApp &root)
{
    links.setLinkHandler([view = QPointer<MyApp>(&root)](const QString &link) {
        if (view)
            view->handleDeepLink(link);
    });
}

void AppComposition::endAnalyticsSession(ProviderContainer &container, int waitMs)
{
    if (!container.exists(productAnalyticsProvider))
        return;
    ProductAnalyticsService &analytics = container.read(productAnalyticsProvider);
    if (!analytics.isSessionActive()) {
        analytics.dispose();
        return;
    }
    // The main loop has ended by now: a loop of its own carries the end request.
    QEventLoop loop;
    QObject::connect(&analytics, &ProductAnalyticsService::sessionEnded, &loop, &QEventLoop::quit);
    QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
    analytics.dispose();
    if (analytics.isSessionActive())
        loop.exec();
}

void AppComposition::installPlatform(RootWindow &window)
{
    RootWindow *w = &window;
    _container.overrideWith(windowControlProvider, [w](ProviderContainer &) { return std::make_unique<WidgetWindowControl>(w); });
    _container.overrideWith(trayIconProvider, [](ProviderContainer &) { return std::make_unique<LinuxTrayIcon>(); });
    _container.overrideWith(shareServiceProvider, [](ProviderContainer &c) {
        return std::make_unique<DialogShareService>(c.read(urlOpenerProvider), c.read(fileManagerProvider), c.read(desktopPortalProvider));
    });
    _container.overrideWith(taskbarOverlayProvider, [w](ProviderContainer &) {
        return std::make_unique<LinuxTaskbarOverlay>(w, QStringLiteral("corvessa.desktop"));
    });
    // A machine without a sound system (a test X server calling through the stand-in's fake
    // rooms) may be told by its configuration that a microphone is there and allowed.
    if (const EnvConfig &config = _container.read(envConfigProvider); config.isLoaded() && config.find(QStringLiteral("FAKE_MICROPHONE")) == u"granted")
        _container.overrideWith(microphonePermissionProvider, [](ProviderContainer &) -> std::unique_ptr<MicrophonePermission> {
            return std::make_unique<FakeMicrophonePermission>(MicrophonePermissionStatus::granted);
        });
    SnackbarHelper::setRootWindow(w);
    SnackbarHelper::setClock(&_container.read(clockProvider));
    _container.read(iosSpotlightServiceProvider).setOpenHandler([links = &_deepLinks](const QString &link) { links->handleIncomingLink(link); });
}

QCoro::Task<> AppComposition::startUp()
{
    co_await DesktopTypography::preload();
    // The window takes the saved theme's colour before anything is drawn.
    const bool dark = (co_await _container.read(themeServiceProvider).getThemeMode()).isDark();
    const QColor colour = ThemeService::windowColor(dark);
    _window = std::make_unique<RootWindow>(colour);
    RootWindow *window = _window.get();
    ProviderContainer &c = _container;
    installPlatform(*window);
    window->placeOnPointerScreen();
    QMetaObject::invokeMethod(window, [&c, dark, colour] {
        DesktopWindowService &windows = c.read(desktopWindowServiceProvider);
        windows.syncTitleBarTheme(dark, colour);
        windows.window().show();
        windows.window().focus();
    }, Qt::QueuedConnection);
    c.read(windowControlProvider).setPreventClose(true);
    // Connected before the shell's own first-frame work (the cache, the update check), so the
    // probe times the frame and not what follows it.
    scheduleStartupProbe();
    // The Secret Service's client library, its bus connection and its threads come after the
    // first frame too: whatever asks the secure store before it (a saved session's token) waits.
    if (auto *keychain = dynamic_cast<KeychainSecureStore *>(&c.read(secureStoreProvider))) {
        keychain->holdRequests();
        window->afterFirstFrame(window, [keychain] { keychain->releaseRequests(); });
    }
    // So is the colour emoji font the sign-in screen's country flag is drawn with.
    FlagPictures &flags = c.read(flagPicturesProvider);
    flags.holdDrawing();
    window->afterFirstFrame(window, [&flags] { flags.releaseDrawing(); });
    // The system's network information backend and the libraries its plugins bring load after
    // the first frame; until then the network interfaces answer.
    QObject::connect(window, &RootWindow::firstFramePainted, window, [this] {
        if (auto *system = qobject_cast<SystemConnectivitySource *>(&_container.read(connectivitySourceProvider)))
            system->watchSystemBackend();
    }, Qt::SingleShotConnection);

    // The configuration is read now, as the first service would otherwise do later.
    c.read(envConfigProvider);

    _deepLinks.initialize(_arguments);

    // Every sign-in, and a confirmed stored login, starts the signed-in services.
    installHooks(c);
    _root = std::make_unique<MyApp>(c, *window, shellHooks(c));
    _root->initState();
    followDeepLinks(_deepLinks, *_root);
    _root->build();
    scheduleScreenshot();
}

// --screenshot <file>: grab the screen once the window has painted, then quit (checks under Xvfb).
void AppComposition::scheduleScreenshot()
{
    const qsizetype at = _arguments.indexOf(QStringLiteral("--screenshot"));
    if (at < 0 || at + 1 >= _arguments.size())
        return;
    const QString file = _arguments.at(at + 1);
    QTimer::singleShot(800, _window.get(), [this, file] {
        _window->screen()->grabWindow(0).save(file);
        // The window refuses plain closes (they send it to the tray): end the way the tray's quit does.
        _container.read(windowControlProvider).destroy();
    });
}

// --startup-probe: reports the first frame at once and the resident memory after a few idle
// seconds, then quits (read by bench/bench_startup).
void AppComposition::scheduleStartupProbe()
{
    if (!_arguments.contains(QStringLiteral("--startup-probe")))
        return;
    QObject::connect(_window.get(), &RootWindow::firstFramePainted, _window.get(), [this] {
        std::printf("first-frame\n");
        std::fflush(stdout);
        QTimer::singleShot(3000, _window.get(), [this] {
            std::printf("idle-rss-kib=%lld\nidle-private-dirty-kib=%lld\nmapped-objects=%lld\n",
                        static_cast<long long>(ProcessFootprint::residentKib()), static_cast<long long>(ProcessFootprint::privateDirtyKib()),
                        static_cast<long long>(ProcessFootprint::mappedSharedObjects()));
            std::fflush(stdout);
            _container.read(windowControlProvider).destroy();
        });
    }, Qt::SingleShotConnection);
}

// The program's services, utilities and platform pieces, each built from the ones it needs.
#include "core/async/clock.h"
#include "core/async/launch.h"
#include "core/config/env_config.h"
#include "core/connectivity/realtime_link.h"
#include "core/prefs/preferences.h"
#include "core/providers/core_providers.h"
#include "core/secure/secure_store.h"
#include "core/session/account_scope.h"
#include "platform/connectivity/connectivity_source.h"
#include "platform/connectivity/system_connectivity_source.h"
#include "realtime/pusher_service.h"
#include "services/background_sync_worker.h"
#include "services/bot_contact_registry.h"
#include "services/delivery_confirmation_service.h"
#include "services/desktop_window_service.h"
#include "services/download_path_service.h"
#include "services/product_analytics_service.h"
#include "services/shell_providers.h"
#include "services/sidebar_unread_total.h"
#include "services/system_tray_service.h"
#include "services/taskbar_badge_service.h"
#include "services/video_compression_service.h"
#include "utils/corvessa_chat_link_parser.h"
#include "utils/desktop_file_actions.h"
#include "utils/emoji/emoji_recents.h"
#include "utils/invitation.h"
#include "utils/platform_file_providers.h"
#include "utils/search_history_manager.h"
#include "utils/storage_url.h"
#include "utils/world_feed_link_navigation.h"

// The return type is written out so that the builder hands over the interface, while the object
// made is the system's source. Code that reads the provider depends on ConnectivitySource alone.
// The background sync worker and the Pusher service both take their connectivity from here.
const Provider<ConnectivitySource> connectivitySourceProvider("connectivitySourceProvider", [](ProviderContainer &c) -> std::unique_ptr<ConnectivitySource> {
    return std::make_unique<SystemConnectivitySource>(c.read(clockProvider));
});

const Provider<ProductAnalyticsService> productAnalyticsProvider("productAnalyticsProvider", [](ProviderContainer &c) {
    return std::make_unique<ProductAnalyticsService>(c.read(apiServiceProvider), c.read(preferencesProvider), c.read(clockProvider));
});

const Provider<BackgroundSyncWorker> backgroundSyncWorkerProvider("backgroundSyncWorkerProvider", [](ProviderContainer &c) {
    return std::make_unique<BackgroundSyncWorker>(c.read(clockProvider), c.read(connectivitySourceProvider));
});

// The dependency runs one way: the tray icon goes into the window service, and the window service
// goes into the tray service below. A read of the tray service in this builder would close a
// circle between the two.
const Provider<DesktopWindowService> desktopWindowServiceProvider("desktopWindowServiceProvider", [](ProviderContainer &c) {
    return std::make_unique<DesktopWindowService>(c.read(windowControlProvider), c.read(trayIconProvider));
});

const Provider<SystemTrayService> systemTrayServiceProvider("systemTrayServiceProvider", [](ProviderContainer &c) {
    return std::make_unique<SystemTrayService>(c.read(trayIconProvider), c.read(desktopWindowServiceProvider));
});

// The badge service gets the unread total as a callback, so each call sees the number the cell
// holds at that moment, not the one from when the service was built. The callback keeps a
// reference to the container, which must therefore outlive the service.
const Provider<TaskbarBadgeService> taskbarBadgeServiceProvider("taskbarBadgeServiceProvider", [](ProviderContainer &c) {
    DesktopWindowService &window = c.read(desktopWindowServiceProvider);
    auto service = std::make_unique<TaskbarBadgeService>([&c] { return c.read(sidebarUnreadTotalProvider).value(); }, c.read(systemTrayServiceProvider),
                                                         window, c.read(taskbarOverlayProvider));
    // The service is also the connection's context object, so the connection ends when the service
    // is destroyed and the raw pointer in the slot cannot dangle. The pointer is taken before the
    // return below moves the unique_ptr; the move leaves the object at the same address.
    QObject::connect(&window, &DesktopWindowService::returnedToTaskbar, service.get(), [badge = service.get()] {
        // The slot cannot await the update, so the task is started on its own, with the text to go
        // with a failure.
        launchGuarded(badge->updateBadge(), QStringLiteral("Failed to update badge"));
    });
    return service;
});

const Provider<DownloadPathService> downloadPathServiceProvider("downloadPathServiceProvider", [](ProviderContainer &c) {
    return std::make_unique<DownloadPathService>(c.read(preferencesProvider));
});

const Provider<DeliveryConfirmationService> deliveryConfirmationServiceProvider(
    "deliveryConfirmationServiceProvider",
    [](ProviderContainer &c) { return std::make_unique<DeliveryConfirmationService>(c.read(apiServiceProvider), &c.read(accountScopeProvider)); });

const Provider<VideoCompressionService> videoCompressionServiceProvider("videoCompressionServiceProvider", [](ProviderContainer &c) {
    return std::make_unique<VideoCompressionService>(VideoCompressionService::defaultEncoderCandidates(), c.read(clockProvider));
});

const Provider<BotContactRegistry> botContactRegistryProvider("botContactRegistryProvider", [](ProviderContainer &c) {
    return std::make_unique<BotContactRegistry>(c.read(preferencesProvider));
});

// Besides building the service, this ties its link state to the shared cell. The connection is
// made before the service is returned, so no reader of the provider can use the service ahead of
// it.
const Provider<PusherService> pusherServiceProvider("pusherServiceProvider", [](ProviderContainer &c) {
    auto service = std::make_unique<PusherService>(c.read(envConfigProvider), c.read(clockProvider), c.read(secureStoreProvider), c.read(connectivitySourceProvider));
    // The window reads the link from the container, whether the service exists yet or not.
    StateCell<RealtimeLink> &link = c.read(realtimeLinkProvider);
    // The cell is the context object: if it goes first, the connection goes with it, and the
    // captured reference is not used afterwards.
    QObject::connect(service.get(), &PusherService::linkChanged, &link, [&link](RealtimeLink state) {
        // A signal that repeats the state the cell already holds writes nothing.
        if (link.value() != state)
            link.set(state);
    });
    return service;
});

// The public web address, with a built-in default so that readers get a non-empty string whatever
// the configuration holds.
const Provider<QString> publicWebUrlProvider("publicWebUrlProvider", [](ProviderContainer &c) {
    const EnvConfig &config = c.read(envConfigProvider);
    // Three cases end in an empty string, and so in the default: a configuration that is not
    // loaded, a missing key, and a value of blanks only, such as "   ", which trims to "". The
    // configuration is searched only once it is loaded. Trimming removes white space at both ends
    // and nothing else, so a trailing slash stays.
    const QString configured = config.isLoaded() ? config.find(QStringLiteral("PUBLIC_WEB_URL")).value_or(QString()).trimmed() : QString();
    return std::make_unique<QString>(configured.isEmpty() ? QStringLiteral("https://corvessa.com") : configured);
});

const Provider<EmojiRecents> emojiRecentsProvider("emojiRecentsProvider", [](ProviderContainer &c) {
    return std::make_unique<EmojiRecents>(c.read(preferencesProvider));
});

const Provider<StorageUrlResolver> storageUrlResolverProvider("storageUrlResolverProvider", [](ProviderContainer &c) {
    return std::make_unique<StorageUrlResolver>(c.read(envConfigProvider));
});

// The deep-link handling in MyApp and the world-feed link opener both read this object, so they
// judge a link by the same hosts.
const Provider<CorvessaWebHosts> corvessaWebHostsProvider("corvessaWebHostsProvider", [](ProviderContainer &c) {
    return std::make_unique<CorvessaWebHosts>(CorvessaWebHosts::fromConfig(c.read(envConfigProvider)));
});

const Provider<SearchHistoryManager> searchHistoryManagerProvider("searchHistoryManagerProvider", [](ProviderContainer &c) {
    return std::make_unique<SearchHistoryManager>(c.read(preferencesProvider));
});

const Provider<DesktopFileActions> desktopFileActionsProvider("desktopFileActionsProvider", [](ProviderContainer &c) {
    return std::make_unique<DesktopFileActions>(c.read(fileManagerProvider), c.read(urlOpenerProvider));
});

// Recording an action must not be what creates the analytics service, since a plain read would
// build it along with the API service, preferences and clock it needs. While the service does not
// exist, the call does nothing and the action is not kept for later.
void ProductAnalytics::action(ProviderContainer &container, const QString &actionKey, const QString &feature, const QJsonObject &properties)
{
    if (container.exists(productAnalyticsProvider))
        container.read(productAnalyticsProvider).trackAction(actionKey, feature, properties);
}

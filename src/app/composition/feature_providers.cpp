// The services of the smaller features, made from the core ones.
#include "core/async/clock.h"
#include "core/config/env_config.h"
#include "core/database/app_database.h"
#include "core/database/database_providers.h"
#include "core/feature_flags/feature_flag_service.h"
#include "core/prefs/preferences.h"
#include "core/providers/core_providers.h"
#include "core/secure/secure_store.h"
#include "core/session/account_scope.h"
#include "core/session/current_user_provider.h"
#include "core/session/session_hook.h"
#include "features/audio/audio_search_repository.h"
#include "features/auth/auth_notifier.h"
#include "features/auto_reply/auto_reply_repository.h"
#include "features/birthdays/birthday_repository.h"
#include "features/contacts/contact_display_service.h"
#include "features/contacts/contacts_repository.h"
#include "features/embedded_apps/embedded_app_launcher.h"
#include "features/labels/labels_repository.h"
#include "features/linked_devices/linked_devices_repository.h"
#include "features/multi_account/account_repository.h"
#include "features/notices/in_app_notice_repository.h"
#include "features/notifications/notification_providers.h"
#include "features/quick_replies/quick_replies_repository.h"
#include "features/search/search_repository.h"
#include "features/status/status_lists.h"
#include "features/status/status_realtime_sync.h"
#include "features/two_factor/two_factor_repository.h"
#include "features/world_feed/world_feed_repository.h"
#include "features/updates/app_version_service.h"
#include "features/wallet/veko_terms_acceptance.h"
#include "realtime/pusher_service.h"
#include "services/status_nav_unviewed.h"
#include "services/video_compression_service.h"
#include "utils/platform_file_providers.h"
#include "utils/storage_url.h"

// Each provider here pairs a debug-style name with a factory, and the factory runs when the
// container is first asked for that provider. A service takes its collaborators through further
// reads, so reading this repository also brings up the API service if it is not there yet.
const Provider<TwoFactorRepository> twoFactorRepositoryProvider("twoFactorRepositoryProvider", [](ProviderContainer &c) {
    return std::make_unique<TwoFactorRepository>(c.read(apiServiceProvider));
});

// The loader looks the repository up on each run instead of holding it, so a reload goes through
// whatever repository the container has at that time. The repository itself keeps no cell: the
// shared, reloadable result lives here.
const Provider<FutureCell<TwoFactorStatus>> twoFactorStatusProvider =
    futureProvider<TwoFactorStatus>("twoFactorStatusProvider", [](ProviderContainer &c) { return c.read(twoFactorRepositoryProvider).getStatus(); });

const Provider<LinkedDevicesRepository> linkedDevicesRepositoryProvider("linkedDevicesRepositoryProvider", [](ProviderContainer &c) {
    return std::make_unique<LinkedDevicesRepository>(c.read(apiServiceProvider));
});

// The device list is kept as one shared cell, so readers of this provider see the same loaded list
// and the same reload.
const Provider<FutureCell<QList<LinkedDevice>>> linkedDevicesProvider = futureProvider<QList<LinkedDevice>>(
    "linkedDevicesProvider", [](ProviderContainer &c) { return c.read(linkedDevicesRepositoryProvider).getLinkedDevices(); });

const Provider<LabelsRepository> labelsRepositoryProvider("labelsRepositoryProvider", [](ProviderContainer &c) {
    return std::make_unique<LabelsRepository>(c.read(apiServiceProvider));
});

const Provider<AutoReplyRepository> autoReplyRepositoryProvider("autoReplyRepositoryProvider", [](ProviderContainer &c) {
    return std::make_unique<AutoReplyRepository>(c.read(apiServiceProvider));
});

const Provider<QuickRepliesRepository> quickRepliesRepositoryProvider("quickRepliesRepositoryProvider", [](ProviderContainer &c) {
    return std::make_unique<QuickRepliesRepository>(c.read(apiServiceProvider));
});

const Provider<AppVersionService> appVersionServiceProvider("appVersionServiceProvider", [](ProviderContainer &c) {
    return std::make_unique<AppVersionService>(c.read(apiServiceProvider));
});

// Reading this provider is what brings the version service into being, so the check runs only for
// a program that asks for its result.
const Provider<FutureCell<AppVersionCheckResult>> appVersionCheckProvider = futureProvider<AppVersionCheckResult>(
    "appVersionCheckProvider", [](ProviderContainer &c) { return c.read(appVersionServiceProvider).checkForUpdates(); });

// Reading this provider switches on live updates of the status lists: a created status goes from
// the realtime service through this object to the refresh service, which reloads the lists. The
// body names providers defined further down; that works because it runs on a read, after the
// file's globals are built. Reading it during static initialisation would break that.
const Provider<StatusRealtimeSync> statusRealtimeSyncProvider("statusRealtimeSyncProvider", [](ProviderContainer &c) {
    // The sync object is built on the shared realtime service, so it needs that service to live at
    // least as long as it does.
    auto sync = std::make_unique<StatusRealtimeSync>(c.read(pusherServiceProvider));
    // The refresh service is created by this read if need be, and is owned by the container, not
    // by the sync object. Qt ends the connection when either side is destroyed, so dropping one of
    // them needs no disconnect here.
    QObject::connect(sync.get(), &StatusRealtimeSync::statusCreated, &c.read(statusListsRefreshProvider), &StatusListsRefresh::request);
    // The rail's dot follows the list from the moment the account's realtime link is up.
    feedStatusNavUnviewed(c.read(statusListProvider), c.read(statusNavHasUnviewedProvider));
    return sync;
});

// The repository gets video compression as a plain function, not as a service type. Its arguments
// are the file path, the byte limit and the byte threshold, passed on in that order; the last two
// are both qint64, so swapping them would still compile.
const Provider<StatusRepository> statusRepositoryProvider("statusRepositoryProvider", [](ProviderContainer &c) {
    // Looked up once, when the repository is built, and then captured by reference. The compressor
    // must therefore outlive the repository.
    VideoCompressionService &compressor = c.read(videoCompressionServiceProvider);
    return std::make_unique<StatusRepository>(c.read(apiServiceProvider), c.read(clockProvider),
                                              [&compressor](QString path, qint64 maxBytes, qint64 thresholdBytes) {
                                                  return compressor.compressVideo(std::move(path), maxBytes, thresholdBytes);
                                              });
});

const Provider<WorldFeedRepository> worldFeedRepositoryProvider("worldFeedRepositoryProvider", [](ProviderContainer &c) {
    return std::make_unique<WorldFeedRepository>(c.read(apiServiceProvider));
});

// This cell is shared: the status rail's dot is fed from it, and the refresh service reloads it.
// Both reach the list through this provider, so they cannot drift onto separate copies.
const Provider<FutureCell<QList<StatusSummary>>> statusListProvider = futureProvider<QList<StatusSummary>>(
    "statusListProvider", [](ProviderContainer &c) { return c.read(statusRepositoryProvider).getStatuses(); });

// The user's own statuses are a separate cell from the others' list, so posting a status can
// reload this one alone.
const Provider<FutureCell<MyStatus>> myStatusProvider =
    futureProvider<MyStatus>("myStatusProvider", [](ProviderContainer &c) { return c.read(statusRepositoryProvider).getMyStatus(); });

// The one place where a "something changed" request becomes reloads. The callback keeps the
// container by reference and decides afresh on every run which cells exist. If only the user's own
// status has been read, for example, the first check fails, the second holds, and one list is
// reloaded.
const Provider<StatusListsRefresh> statusListsRefreshProvider("statusListsRefreshProvider", [](ProviderContainer &c) {
    // Only lists someone has read are reloaded; the others load fresh when first read.
    return std::make_unique<StatusListsRefresh>(c.read(clockProvider), [&c] {
        // The check has to come before the read, because reading creates a missing entry.
        if (c.exists(statusListProvider))
            c.read(statusListProvider).refresh();
        if (c.exists(myStatusProvider))
            c.read(myStatusProvider).refresh();
    });
});

const Provider<SearchRepository> searchRepositoryProvider("searchRepositoryProvider", [](ProviderContainer &c) {
    return std::make_unique<SearchRepository>(c.read(apiServiceProvider));
});

// Preferences go in beside the API service, so this repository has local storage to work with as
// well as the server.
const Provider<InAppNoticeRepository> inAppNoticeRepositoryProvider("inAppNoticeRepositoryProvider", [](ProviderContainer &c) {
    return std::make_unique<InAppNoticeRepository>(c.read(apiServiceProvider), c.read(preferencesProvider));
});

const Provider<EmbeddedAppLauncher> embeddedAppLauncherProvider("embeddedAppLauncherProvider", [](ProviderContainer &c) {
    return std::make_unique<EmbeddedAppLauncher>(c.read(envConfigProvider), c.read(preferencesProvider), c.read(urlOpenerProvider));
});

// The resolver is shared with the media repository and the in-chat search, which keeps storage
// addresses resolved by one object.
const Provider<ContactsRepository> contactsRepositoryProvider("contactsRepositoryProvider", [](ProviderContainer &c) {
    return std::make_unique<ContactsRepository>(c.read(apiServiceProvider), c.read(storageUrlResolverProvider));
});

// Empty until the main screen warms it after its first frame.
const Provider<ContactDisplayService> contactDisplayServiceProvider("contactDisplayServiceProvider", [](ProviderContainer &c) -> std::unique_ptr<ContactDisplayService> {
    // The factory hands out the interface and builds the directory-backed class behind it, so
    // readers depend on the interface alone. The repository is shared with other readers of its
    // provider.
    return std::make_unique<DirectoryContactDisplayService>(c.read(contactsRepositoryProvider));
});

const Provider<AudioSearchRepository> audioSearchRepositoryProvider("audioSearchRepositoryProvider", [](ProviderContainer &c) {
    return std::make_unique<AudioSearchRepository>(c.read(apiServiceProvider));
});

// As with contact names, the declared return type is the interface, and the concrete class is
// named only in this body.
const Provider<BirthdayRepository> birthdayRepositoryProvider("birthdayRepositoryProvider", [](ProviderContainer &c) -> std::unique_ptr<BirthdayRepository> {
    return std::make_unique<ServiceBirthdayRepository>(c.read(apiServiceProvider), c.read(preferencesProvider));
});

const Provider<AccountRepository> accountRepositoryProvider("accountRepositoryProvider", [](ProviderContainer &c) {
    return std::make_unique<AccountRepository>(c.read(apiServiceProvider), c.read(preferencesProvider), c.read(clockProvider));
});

// Accounts stay raw JSON objects at this level; a reader must check the fields it uses.
const Provider<FutureCell<QList<QJsonObject>>> accountsProvider = futureProvider<QList<QJsonObject>>(
    "accountsProvider", [](ProviderContainer &c) { return c.read(accountRepositoryProvider).getAccounts(); });

namespace {

// A coroutine that holds the container by reference, so the container must live until the task has
// finished. The realtime link goes down first, and only once that is awaited is the notification
// manager dropped.
QCoro::Task<> closeRealtime(ProviderContainer &c)
{
    // Services never created have nothing to close.
    if (c.exists(pusherServiceProvider))
        co_await c.read(pusherServiceProvider).disconnect();
    // Invalidating discards the manager together with what it was built from; the next read makes
    // a new one. The check matters because there is no reason to touch a manager nobody has asked
    // for.
    if (c.exists(notificationManagerProvider))
        c.invalidate(notificationManagerProvider);
}

// The prefix is taken by value so that it lives in the coroutine's own frame across the await. The
// database is closed before the account scope runs its closers.
QCoro::Task<> closeAccountStores(ProviderContainer &c, QString failurePrefix)
{
    // The next statement opens the file of the account stored by then.
    if (c.exists(appDatabaseProvider))
        c.read(appDatabaseProvider).closeForAccountChange();
    // The scope runs the closers that account-bound services registered through addCloser, such as
    // the one that drops the inbox toast rule. A new service with per-account state has to
    // register there to be reset at this step.
    co_await c.read(accountScopeProvider).closeAccount(failurePrefix);
}

// Clears what was remembered about the account without awaiting anything. The flag service itself
// survives with an empty cache, while the two provider values are thrown away and rebuilt on their
// next read.
void dropAccountCaches(ProviderContainer &c)
{
    // Unlike the two values below, the service is read without an exists() check, so it is created
    // here if nobody has used it yet.
    c.read(featureFlagServiceProvider).clearCache();
    // The two providers have different template arguments, and a braced list in a range-for needs
    // a single element type, hence the casts to the common base pointer. To drop another cached
    // value on account change, add its address to this list.
    for (const ProviderBase *cache : {static_cast<const ProviderBase *>(&currentUserProvider), static_cast<const ProviderBase *>(&featureFlagsProvider)})
        if (c.exists(*cache))
            c.invalidate(*cache);
}

} // namespace

// Sign-in logic reaches the rest of the program only through the functions in this bundle, so the
// notifier itself knows nothing of the realtime link, the database or the caches.
const Provider<AuthNotifier> authProvider("authProvider", [](ProviderContainer &c) {
    // The first four functions capture the container by reference and look services up when
    // called, so building the notifier does not create them. The last one captures nothing and
    // works on the preferences its caller passes in. The container must outlive the notifier.
    AuthNotifier::AccountLife life{.bootstrap = [&c] { return c.read(bootstrapAfterAuthProvider).run(); },
                                   .closeRealtime = [&c] { return closeRealtime(c); },
                                   .closeStores = [&c](QString failurePrefix) { return closeAccountStores(c, std::move(failurePrefix)); },
                                   .dropCaches = [&c] { dropAccountCaches(c); },
                                   .forgetDeviceChoices = [](Preferences &prefs) { clearLegacyVekoTermsAcceptance(prefs); }};
    return std::make_unique<AuthNotifier>(std::move(life), c.read(apiServiceProvider), c.read(clockProvider), c.read(secureStoreProvider),
                                          c.read(preferencesProvider));
});

// The core services, each built from the ones it needs.
#include "core/api/api_service.h"
#include "core/async/clock.h"
#include "core/config/env_config.h"
#include "core/connectivity/connectivity_notifier.h"
#include "core/connectivity/realtime_link.h"
#include "core/database/app_database.h"
#include "core/database/database_providers.h"
#include "core/database/local_storage_service.h"
#include "core/feature_flags/feature_flag_service.h"
#include "core/media/image_loader.h"
#include "core/media/media_origin_policy.h"
#include "core/media/video_frame_source.h"
#include "core/prefs/preferences.h"
#include "core/providers/core_providers.h"
#include "core/secure/secure_store.h"
#include "core/session/current_user_provider.h"
#include "core/session/session_hook.h"
#include "core/theme/theme_mode_notifier.h"
#include "core/theme/theme_service.h"
#include "platform/connectivity/connectivity_source.h"

#include <QStandardPaths>

// Defines how a container builds its core services. A builder fetches its collaborators with
// c.read, so reading one provider first builds what it rests on, and two builders must not read
// each other in a circle. Since the reads run inside the builders, the order of definitions is
// free: videoFrameSourceProvider reads mediaOriginPolicyProvider, defined below it. Values that
// take time to load, such as the flags and the profile, sit in future cells. The functions at the
// end turn the current state of these services into answers for callers.
const Provider<ApiService> apiServiceProvider("apiServiceProvider", [](ProviderContainer &c) {
    return std::make_unique<ApiService>(c.read(envConfigProvider), c.read(clockProvider), c.read(secureStoreProvider));
});

// Gives callers that expect a future the same Preferences object preferencesProvider holds. The
// coroutine never suspends, and the pointer does not own its target: the container does.
const Provider<FutureCell<Preferences *>> sharedPreferencesProvider =
    futureProvider<Preferences *>("sharedPreferencesProvider", [](ProviderContainer &c) -> QCoro::Task<Preferences *> {
        co_return &c.read(preferencesProvider);
    });

const Provider<SoundsNotifier> soundsEnabledProvider("soundsEnabledProvider", [](ProviderContainer &c) {
    return std::make_unique<SoundsNotifier>(c.read(preferencesProvider));
});

const Provider<ShowForwardedMarkNotifier> showForwardedMarkProvider("showForwardedMarkProvider", [](ProviderContainer &c) {
    return std::make_unique<ShowForwardedMarkNotifier>(c.read(preferencesProvider));
});

const Provider<AppDatabase> appDatabaseProvider("appDatabaseProvider", [](ProviderContainer &c) {
    return std::make_unique<AppDatabase>(c.read(preferencesProvider));
});

const Provider<LocalStorageService> localStorageServiceProvider("localStorageServiceProvider", [](ProviderContainer &c) {
    return std::make_unique<LocalStorageService>(c.read(appDatabaseProvider), c.read(clockProvider));
});

const Provider<VideoFrameSource> videoFrameSourceProvider("videoFrameSourceProvider", [](ProviderContainer &c) {
    // findExecutable searches PATH once, when the provider is built, and returns an empty string
    // if ffmpeg is not found. An ffmpeg installed later is not noticed by an existing
    // VideoFrameSource.
    return std::make_unique<VideoFrameSource>(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")), c.read(mediaOriginPolicyProvider));
});

const Provider<MediaOriginPolicy> mediaOriginPolicyProvider("mediaOriginPolicyProvider", [](ProviderContainer &c) {
    return std::make_unique<MediaOriginPolicy>(MediaOriginPolicy::fromConfig(c.read(envConfigProvider)));
});

const Provider<ImageLoader> imageLoaderProvider("imageLoaderProvider", [](ProviderContainer &c) {
    return std::make_unique<ImageLoader>(c.read(mediaOriginPolicyProvider));
});

const Provider<ThemeService> themeServiceProvider("themeServiceProvider", [](ProviderContainer &c) {
    return std::make_unique<ThemeService>(c.read(preferencesProvider));
});

const Provider<ThemeModeNotifier> themeModeProvider("themeModeProvider", [](ProviderContainer &c) {
    return std::make_unique<ThemeModeNotifier>(c.read(themeServiceProvider));
});

const Provider<FeatureFlagService> featureFlagServiceProvider("featureFlagServiceProvider", [](ProviderContainer &c) {
    return std::make_unique<FeatureFlagService>(c.read(apiServiceProvider));
});

// The builder returns the service's task directly; the cell holds its outcome, which
// featureEnabled below looks at without waiting.
const Provider<FutureCell<FeatureFlags>> featureFlagsProvider = futureProvider<FeatureFlags>(
    "featureFlagsProvider", [](ProviderContainer &c) { return c.read(featureFlagServiceProvider).getFeatureFlags(); });

const Provider<ConnectivityNotifier> connectivityProvider("connectivityProvider", [](ProviderContainer &c) {
    return std::make_unique<ConnectivityNotifier>(c.read(connectivitySourceProvider), c.read(outboxFlushProvider), c.read(forcedBackgroundSyncProvider));
});

const Provider<FutureCell<UserProfile>> currentUserProvider =
    futureProvider<UserProfile>("currentUserProvider", [](ProviderContainer &c) { return loadCurrentUserProfile(c.read(apiServiceProvider), c.read(preferencesProvider)); });

ConnectionStatus connectionStatus(ProviderContainer &container)
{
    // Hands two current values to the overload that decides. They are read and not watched, so a
    // caller that wants to follow changes must ask again.
    return connectionStatus(container.read(connectivityProvider).isOnline(), container.read(realtimeLinkProvider).value());
}

// Asks twice. The first call passes an empty flags value: if the environment settings alone
// already give true, featureFlagsProvider is not read and no fetch is started. A false at that
// point is not final, because the flags may still turn the feature on.
bool featureEnabled(ProviderContainer &container, const QString &key)
{
    const EnvConfig &env = container.read(envConfigProvider);
    // The flags are asked for only when the answer depends on them.
    if (featureEnabled(env, AsyncValue<FeatureFlags>{}, key))
        return true;
    // value() is whatever the cell holds at this moment. The first call to get here may start the
    // load, and its answer does not wait for it.
    return featureEnabled(env, container.read(featureFlagsProvider).value(), key);
}

QCoro::Task<FeatureFlags> refreshFeatureFlags(ProviderContainer &container)
{
    // The container is held through a QPointer because the callback may run after the asynchronous
    // fetch, when the container may be gone. A null cell then tells the callee that there is
    // nothing to update.
    return refreshFeatureFlags(container.read(featureFlagServiceProvider), [c = QPointer<ProviderContainer>(&container)] {
        if (!c)
            return QPointer<FutureCell<FeatureFlags>>();
        // Invalidate has to come before the read: the other way round, the caller would get the
        // old cell and not the one built anew.
        c->invalidate(featureFlagsProvider);
        return QPointer<FutureCell<FeatureFlags>>(&c->read(featureFlagsProvider));
    });
}

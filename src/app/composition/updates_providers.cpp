/*
 * Offers the update check as a future cell, whose loader asks the version service, itself built on
 * the shared API service, to check for updates.
 */
#include "core/providers/core_providers.h"
#include "features/updates/app_version_service.h"

const Provider<AppVersionService> appVersionServiceProvider("appVersionServiceProvider", [](ProviderContainer &c) {
    return std::make_unique<AppVersionService>(c.read(apiServiceProvider));
});

const Provider<FutureCell<AppVersionCheckResult>> appVersionCheckProvider = futureProvider<AppVersionCheckResult>(
    "appVersionCheckProvider", [](ProviderContainer &c) { return c.read(appVersionServiceProvider).checkForUpdates(); });

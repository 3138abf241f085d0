/*
 * Tells the provider container how to build the account database and the cache service that runs
 * on it.
 */
#include "core/database/database_providers.h"

#include "core/async/clock.h"
#include "core/database/app_database.h"
#include "core/database/local_storage_service.h"
#include "core/prefs/preferences.h"

const Provider<AppDatabase> appDatabaseProvider("appDatabaseProvider", [](ProviderContainer &c) {
    return std::make_unique<AppDatabase>(c.read(preferencesProvider));
});

// The service runs queued writes in its destructor, so the database must outlive it.
const Provider<LocalStorageService> localStorageServiceProvider("localStorageServiceProvider", [](ProviderContainer &c) {
    return std::make_unique<LocalStorageService>(c.read(appDatabaseProvider), c.read(clockProvider));
});

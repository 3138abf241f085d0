#pragma once

#include "core/providers/provider_container.h"

class AppDatabase;
class LocalStorageService;

// The one live AppDatabase of the container, and the cache service over it.
extern const Provider<AppDatabase> appDatabaseProvider;
extern const Provider<LocalStorageService> localStorageServiceProvider;

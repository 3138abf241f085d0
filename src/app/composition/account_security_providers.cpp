/*
 * Builds the two-factor and linked-devices repositories over the shared REST service, and beside
 * each one a future cell whose value is loaded through it. Each loader takes its repository from
 * the container it is handed, so replacing the REST service in a container changes where both
 * values come from.
 */
#include "core/providers/core_providers.h"
#include "features/linked_devices/linked_devices_repository.h"
#include "features/two_factor/two_factor_repository.h"

const Provider<TwoFactorRepository> twoFactorRepositoryProvider("twoFactorRepositoryProvider", [](ProviderContainer &c) {
    return std::make_unique<TwoFactorRepository>(c.read(apiServiceProvider));
});

const Provider<FutureCell<TwoFactorStatus>> twoFactorStatusProvider =
    futureProvider<TwoFactorStatus>("twoFactorStatusProvider", [](ProviderContainer &c) { return c.read(twoFactorRepositoryProvider).getStatus(); });

const Provider<LinkedDevicesRepository> linkedDevicesRepositoryProvider("linkedDevicesRepositoryProvider", [](ProviderContainer &c) {
    return std::make_unique<LinkedDevicesRepository>(c.read(apiServiceProvider));
});

const Provider<FutureCell<QList<LinkedDevice>>> linkedDevicesProvider = futureProvider<QList<LinkedDevice>>(
    "linkedDevicesProvider", [](ProviderContainer &c) { return c.read(linkedDevicesRepositoryProvider).getLinkedDevices(); });

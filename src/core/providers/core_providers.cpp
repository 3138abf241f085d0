#include "core/providers/core_providers.h"

#include "core/api/api_service.h"
#include "core/async/clock.h"
#include "core/config/env_config.h"
#include "core/prefs/preferences.h"
#include "core/secure/secure_store.h"

StoredSwitchNotifier::StoredSwitchNotifier(Preferences &prefs, QString preferenceKey)
    : StateCell<bool>(true), _prefs(prefs), _key(std::move(preferenceKey))
{
    // Read after the current event so creating the holder never touches the disk synchronously.
    QMetaObject::invokeMethod(this, [this] {
        if (!_changedByUser)
            StateCell<bool>::set(_prefs.getBool(_key).value_or(true));
    }, Qt::QueuedConnection);
}

void StoredSwitchNotifier::store(bool enabled)
{
    _changedByUser = true;
    StateCell<bool>::set(enabled);
    _prefs.setBool(_key, enabled);
}

const Provider<ApiService> apiServiceProvider("apiServiceProvider", [](ProviderContainer &c) {
    return std::make_unique<ApiService>(c.read(envConfigProvider), c.read(clockProvider), c.read(secureStoreProvider));
});

const Provider<FutureCell<Preferences *>> sharedPreferencesProvider =
    futureProvider<Preferences *>("sharedPreferencesProvider", [](ProviderContainer &c) -> QCoro::Task<Preferences *> {
        co_return &c.read(preferencesProvider);
    });

const Provider<CurrentSectionNotifier> currentSectionProvider = notifierProvider<CurrentSectionNotifier>("currentSectionProvider");
const Provider<SelectedConversationNotifier> selectedConversationProvider =
    notifierProvider<SelectedConversationNotifier>("selectedConversationProvider");
const Provider<StateCell<std::optional<qint64>>> selectedGroupIdProvider =
    stateProvider<std::optional<qint64>>("selectedGroupIdProvider");
const Provider<SoundsNotifier> soundsEnabledProvider("soundsEnabledProvider", [](ProviderContainer &c) {
    return std::make_unique<SoundsNotifier>(c.read(preferencesProvider));
});
const Provider<ShowForwardedMarkNotifier> showForwardedMarkProvider("showForwardedMarkProvider", [](ProviderContainer &c) {
    return std::make_unique<ShowForwardedMarkNotifier>(c.read(preferencesProvider));
});

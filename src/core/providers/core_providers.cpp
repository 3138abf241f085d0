#include "core/providers/core_providers.h"

#include "core/api/api_service.h"
#include "core/async/clock.h"
#include "core/config/env_config.h"
#include "core/prefs/preferences.h"
#include "core/secure/secure_store.h"

StoredSwitchNotifier::StoredSwitchNotifier(QString preferenceKey) : StateCell<bool>(true), _key(std::move(preferenceKey))
{
    // Read after the current event so creating the holder never touches the disk synchronously.
    QMetaObject::invokeMethod(this, [this] {
        if (!_changedByUser)
            StateCell<bool>::set(Preferences::instance().getBool(_key).value_or(true));
    }, Qt::QueuedConnection);
}

void StoredSwitchNotifier::store(bool enabled)
{
    _changedByUser = true;
    StateCell<bool>::set(enabled);
    Preferences::instance().setBool(_key, enabled);
}

const Provider<ApiService> apiServiceProvider("apiServiceProvider", [](ProviderContainer &c) {
    return std::make_unique<ApiService>(EnvConfig::instance(), c.read(clockProvider), c.read(secureStoreProvider));
});

const Provider<FutureCell<Preferences *>> sharedPreferencesProvider =
    futureProvider<Preferences *>("sharedPreferencesProvider", [](ProviderContainer &) -> QCoro::Task<Preferences *> {
        co_return &Preferences::instance();
    });

const Provider<CurrentSectionNotifier> currentSectionProvider = notifierProvider<CurrentSectionNotifier>("currentSectionProvider");
const Provider<SelectedConversationNotifier> selectedConversationProvider =
    notifierProvider<SelectedConversationNotifier>("selectedConversationProvider");
const Provider<StateCell<std::optional<qint64>>> selectedGroupIdProvider =
    stateProvider<std::optional<qint64>>("selectedGroupIdProvider");
const Provider<SoundsNotifier> soundsEnabledProvider = notifierProvider<SoundsNotifier>("soundsEnabledProvider");
const Provider<ShowForwardedMarkNotifier> showForwardedMarkProvider = notifierProvider<ShowForwardedMarkNotifier>("showForwardedMarkProvider");

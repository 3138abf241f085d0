/*
 * Declares the providers for the main window's section and selections, and gives stored switches
 * their behaviour: a queued read brings in the saved preference, and each change goes to both the
 * cell and the preferences.
 */
#include "core/providers/core_providers.h"

#include "core/prefs/preferences.h"

StoredSwitchNotifier::StoredSwitchNotifier(Preferences &prefs, QString preferenceKey)
    : StateCell<bool>(true), _prefs(prefs), _key(std::move(preferenceKey))
{
    // Read after the current event so creating the holder never touches the disk synchronously.
    QMetaObject::invokeMethod(this, [this] {
        // With this as the context object, Qt drops the queued call if the holder is destroyed
        // first.
        if (!_changedByUser)
            StateCell<bool>::set(_prefs.getBool(_key).value_or(true));
    }, Qt::QueuedConnection);
}

void StoredSwitchNotifier::store(bool enabled)
{
    // Set before the value changes, so a queued read still to come leaves this choice alone.
    _changedByUser = true;
    StateCell<bool>::set(enabled);
    _prefs.setBool(_key, enabled);
}

const Provider<CurrentSectionNotifier> currentSectionProvider = notifierProvider<CurrentSectionNotifier>("currentSectionProvider");
const Provider<SelectedConversationNotifier> selectedConversationProvider =
    notifierProvider<SelectedConversationNotifier>("selectedConversationProvider");
const Provider<StateCell<std::optional<qint64>>> selectedGroupIdProvider =
    stateProvider<std::optional<qint64>>("selectedGroupIdProvider");

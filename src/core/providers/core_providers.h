#pragma once

#include "core/providers/state_cell.h"

#include <QString>

#include <optional>

class ApiService;
class Preferences;

// The side section shown in the main window: "/chats", "/status", "/channels", "/world",
// "/mail", "/ai", "/live-broadcast", "/calls" or "/settings".
class CurrentSectionNotifier : public StateCell<QString> {
public:
    CurrentSectionNotifier() : StateCell<QString>(QStringLiteral("/chats")) {}
    void setSection(const QString &route) { set(route); }
};

// The one-to-one conversation open in the main window, or none.
class SelectedConversationNotifier : public StateCell<std::optional<qint64>> {
public:
    void selectConversation(std::optional<qint64> id) { set(id); }
    void clearSelection() { set(std::nullopt); }
};

// A switch stored as a bool preference: starts true, then takes the stored value once it has
// been read (a missing preference counts as true). A change made before that read wins.
class StoredSwitchNotifier : public StateCell<bool> {
public:
    StoredSwitchNotifier(Preferences &prefs, QString preferenceKey);

protected:
    void store(bool enabled);

private:
    Preferences &_prefs;
    QString _key;
    bool _changedByUser = false;
};

// The "Sounds" switch of the settings hub (preference "sounds_enabled").
class SoundsNotifier : public StoredSwitchNotifier {
public:
    explicit SoundsNotifier(Preferences &prefs) : StoredSwitchNotifier(prefs, QStringLiteral("sounds_enabled")) {}
    void setEnabled(bool enabled) { store(enabled); }
};

// The "Show forwarded label" switch of the privacy settings (preference "show_forwarded_mark").
class ShowForwardedMarkNotifier : public StoredSwitchNotifier {
public:
    explicit ShowForwardedMarkNotifier(Preferences &prefs) : StoredSwitchNotifier(prefs, QStringLiteral("show_forwarded_mark")) {}
    void set(bool show) { store(show); }
};

extern const Provider<ApiService> apiServiceProvider;
extern const Provider<FutureCell<Preferences *>> sharedPreferencesProvider;
extern const Provider<CurrentSectionNotifier> currentSectionProvider;
extern const Provider<SelectedConversationNotifier> selectedConversationProvider;
extern const Provider<StateCell<std::optional<qint64>>> selectedGroupIdProvider;
extern const Provider<SoundsNotifier> soundsEnabledProvider;
extern const Provider<ShowForwardedMarkNotifier> showForwardedMarkProvider;

#pragma once

#include "core/providers/provider_container.h"
#include "core/providers/state_cell.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>

#include <functional>

class ApiService;
class DesktopInboxNotification;
class Preferences;

// The three notification settings the service keeps for the account. Values that are missing or
// cannot be read as a switch count as on.
struct NotificationSettingsValues {
    bool sound = true;
    bool desktop = true;
    bool preview = true;

    // From the `data` member of GET /notification-settings; switches are read leniently
    // (true/false, 1/0, "true"/"false").
    [[nodiscard]] static NotificationSettingsValues fromJson(const QJsonObject &data);
    // The PUT body: {"sound_enabled", "desktop_enabled", "preview_enabled"}.
    [[nodiscard]] QJsonObject toJson() const;
    friend bool operator==(const NotificationSettingsValues &, const NotificationSettingsValues &) = default;
};

// The account's settings as the service answers them (GET /notification-settings): an answer
// without `data` gives every switch on; a failed request, or a `data` that is not an object,
// throws.
[[nodiscard]] QCoro::Task<NotificationSettingsValues> loadNotificationSettings(ApiService &api);

// The account's settings as last loaded (loadNotificationSettings; the error state on a failure).
extern const Provider<FutureCell<NotificationSettingsValues>> notificationSettingsProvider;

// Where a saved change goes. Each may end while a save runs (the program quits): what is gone
// is left out.
struct NotificationSettingsTargets {
    QPointer<ApiService> api;
    // The signed-in account's message toasts, none once they are gone.
    std::function<DesktopInboxNotification *()> toasts;
    QPointer<Preferences> prefs;
    // Loaded again once the change is stored.
    QPointer<FutureCell<NotificationSettingsValues>> settings;
};

// Stores `values` on the service (PUT), then applies the desktop and preview switches to the
// message toasts at once, keeps them in the preferences and loads the settings again. Throws when
// the PUT fails: nothing local changes then. Runs to its end when the screen that started it has
// closed.
[[nodiscard]] QCoro::Task<> saveNotificationSettings(NotificationSettingsTargets targets, NotificationSettingsValues values);

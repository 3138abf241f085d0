// The notification screens over the program's services.
#include "core/api/api_service.h"
#include "core/prefs/preferences.h"
#include "features/notifications/desktop_inbox_notification.h"
#include "features/notifications/notification_settings.h"
#include "features/notifications/ui/notification_settings_screen.h"
#include "widgets/desktop_theme.h"

NotificationSettingsScreen::Deps NotificationSettingsScreen::depsFrom(ProviderContainer &container)
{
    // The screen and the save function share this one cell, so both work on the same settings.
    FutureCell<NotificationSettingsValues> &settings = container.read(notificationSettingsProvider);
    // The save lambda below copies this bundle, so it does not depend on this function's locals.
    // The toast rule is looked up at each call because an account change replaces it; once the
    // container is gone, the lookup gives null.
    NotificationSettingsTargets targets{
        .api = &container.read(apiServiceProvider),
        .toasts = [c = QPointer<ProviderContainer>(&container)]() -> DesktopInboxNotification * {
            return c ? &c->read(desktopInboxNotificationProvider) : nullptr;
        },
        .prefs = &container.read(preferencesProvider),
        .settings = &settings,
    };
    return {
        .theme = container.read(desktopThemeProvider),
        .settings = settings,
        .save = [targets](NotificationSettingsValues values) { return saveNotificationSettings(targets, values); },
    };
}

/*
 * Converts the account's switches between JSON and values, loads them and saves them. A save goes
 * to the service first and touches the toasts, the preferences and the settings cell only after
 * that succeeded.
 */
#include "features/notifications/notification_settings.h"

#include "core/api/api_service.h"
#include "core/async/exceptions.h"
#include "core/json/json_reader.h"
#include "core/prefs/preferences.h"
#include "features/notifications/desktop_inbox_notification.h"

// {"sound_enabled": 0} gives sound off and the other two on, since an absent key ends in
// value_or(true).
NotificationSettingsValues NotificationSettingsValues::fromJson(const QJsonObject &data)
{
    return {
        .sound = Json::toBool(data.value(QStringLiteral("sound_enabled"))).value_or(true),
        .desktop = Json::toBool(data.value(QStringLiteral("desktop_enabled"))).value_or(true),
        .preview = Json::toBool(data.value(QStringLiteral("preview_enabled"))).value_or(true),
    };
}

QJsonObject NotificationSettingsValues::toJson() const
{
    return {{QStringLiteral("sound_enabled"), sound}, {QStringLiteral("desktop_enabled"), desktop}, {QStringLiteral("preview_enabled"), preview}};
}

QCoro::Task<NotificationSettingsValues> loadNotificationSettings(ApiService &api)
{
    const ApiResponse response = co_await api.getNotificationSettings();
    const QJsonObject body = response.data.toObject();
    // Only an absent "data" means defaults: "data": null is present but no object, so it throws
    // below.
    if (!body.contains(QStringLiteral("data")))
        co_return NotificationSettingsValues{};
    const QJsonValue data = body.value(QStringLiteral("data"));
    if (!data.isObject())
        throw CorvessaException(QStringLiteral("Unexpected notification settings from the server"));
    co_return NotificationSettingsValues::fromJson(data.toObject());
}

// Both parameters are taken by value, so they live in the coroutine while the request runs.
QCoro::Task<> saveNotificationSettings(NotificationSettingsTargets targets, NotificationSettingsValues values)
{
    if (!targets.api)
        co_return;
    co_await targets.api->updateNotificationSettings(values.toJson());
    // Asked after the request, so toasts that ended meanwhile come back as null. The sound switch
    // has no local copy to update here.
    if (DesktopInboxNotification *toasts = targets.toasts()) {
        toasts->setDesktopEnabled(values.desktop);
        toasts->setPreviewEnabled(values.preview);
    }
    if (targets.prefs) {
        targets.prefs->setBool(DesktopInboxNotification::kDesktopPreference, values.desktop);
        targets.prefs->setBool(DesktopInboxNotification::kPreviewPreference, values.preview);
    }
    if (targets.settings)
        targets.settings->refresh();
}

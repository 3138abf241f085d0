#include "features/notifications/notification_settings.h"

#include "core/api/api_service.h"
#include "core/async/exceptions.h"
#include "core/json/json_reader.h"
#include "core/prefs/preferences.h"
#include "core/providers/core_providers.h"
#include "features/notifications/desktop_inbox_notification.h"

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

const Provider<FutureCell<NotificationSettingsValues>> notificationSettingsProvider = futureProvider<NotificationSettingsValues>(
    "notificationSettingsProvider", [](ProviderContainer &c) -> QCoro::Task<NotificationSettingsValues> {
        const ApiResponse response = co_await c.read(apiServiceProvider).getNotificationSettings();
        const QJsonObject body = response.data.toObject();
        if (!body.contains(QStringLiteral("data")))
            co_return NotificationSettingsValues{};
        const QJsonValue data = body.value(QStringLiteral("data"));
        if (!data.isObject())
            throw CorvessaException(QStringLiteral("Unexpected notification settings from the server"));
        co_return NotificationSettingsValues::fromJson(data.toObject());
    });

QCoro::Task<> saveNotificationSettings(ProviderContainer &container, NotificationSettingsValues values)
{
    const QPointer<ProviderContainer> c(&container);
    co_await c->read(apiServiceProvider).updateNotificationSettings(values.toJson());
    if (!c)
        co_return;
    DesktopInboxNotification &toasts = c->read(desktopInboxNotificationProvider);
    toasts.setDesktopEnabled(values.desktop);
    toasts.setPreviewEnabled(values.preview);
    Preferences *prefs = co_await c->read(sharedPreferencesProvider).result();
    if (!c)
        co_return;
    prefs->setBool(DesktopInboxNotification::kDesktopPreference, values.desktop);
    prefs->setBool(DesktopInboxNotification::kPreviewPreference, values.preview);
    c->invalidate(notificationSettingsProvider);
}

// The notification flags as the server keeps them.
#include "features/notifications/desktop_inbox_notification.h"

#include "core/api/api_service.h"
#include "core/async/exceptions.h"
#include "core/logging/log_categories.h"
#include "core/prefs/preferences.h"

#include <QDebug>

using namespace NotificationValues;

QCoro::Task<> DesktopInboxNotification::loadFromApi(ApiService *api)
{
    try {
        const ApiResponse response = co_await api->getNotificationSettings();
        const QJsonValue data = response.data.toObject().value(QStringLiteral("data"));
        if (!data.isObject())
            co_return;
        const QVariantMap settings = data.toObject().toVariantMap();
        _desktopEnabled = asBool(settings.value(QStringLiteral("desktop_enabled"))).value_or(true);
        _previewEnabled = asBool(settings.value(QStringLiteral("preview_enabled"))).value_or(true);
        Preferences::instance().setBool(kDesktopPreference, _desktopEnabled);
        Preferences::instance().setBool(kPreviewPreference, _previewEnabled);
    } catch (...) {
        qCDebug(lcNotifications).noquote() << QStringLiteral("DesktopInboxNotification: load settings failed: ") + describeException(std::current_exception());
        loadFromCache();
    }
}

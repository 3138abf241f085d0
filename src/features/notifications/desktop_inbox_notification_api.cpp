// The notification flags as the server keeps them.
#include "features/notifications/desktop_inbox_notification.h"

#include "core/api/api_service.h"
#include "core/async/exceptions.h"
#include "core/json/json_reader.h"
#include "core/logging/log_categories.h"
#include "core/prefs/preferences.h"

#include <QDebug>

using namespace Json;

QCoro::Task<> DesktopInboxNotification::loadFromApi(ApiService *api, Preferences *prefs)
{
    // The request may end after the program's stores closed (its client closing ends it), or
    // after the account it was asked for.
    const QPointer<DesktopInboxNotification> self(this);
    const QPointer<Preferences> store(prefs);
    try {
        const ApiResponse response = co_await api->getNotificationSettings();
        const QJsonValue data = response.data.toObject().value(QStringLiteral("data"));
        if (!data.isObject() || !store || !self)
            co_return;
        const QVariantMap settings = data.toObject().toVariantMap();
        _desktopEnabled = asBool(settings.value(QStringLiteral("desktop_enabled"))).value_or(true);
        _previewEnabled = asBool(settings.value(QStringLiteral("preview_enabled"))).value_or(true);
        store->setBool(kDesktopPreference, _desktopEnabled);
        store->setBool(kPreviewPreference, _previewEnabled);
    } catch (...) {
        qCDebug(lcNotifications).noquote() << QStringLiteral("DesktopInboxNotification: load settings failed: ") + describeException(std::current_exception());
        if (store && self)
            loadFromCache(*store);
    }
}

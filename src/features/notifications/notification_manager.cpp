#include "features/notifications/notification_manager.h"

#include "core/async/async_mutex.h"
#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/prefs/preferences.h"
#include "core/session/session_keys.h"
#include "features/notifications/desktop_inbox_notification.h"
#include "features/notifications/desktop_notification_service.h"
#include "features/notifications/notification_providers.h"
#include "features/notifications/notification_realtime_link.h"
#include "platform/notifications/desktop_notifier.h"

#include <QDebug>

using namespace NotificationValues;

namespace {

AsyncMutex &creationLock()
{
    static AsyncMutex mutex;
    return mutex;
}

// The inbox broadcast sends the message under "message" with related data beside it: fold the
// related members into one flat message.
QVariantMap mergeMessageBroadcastPayload(const QVariantMap &payload)
{
    static const QStringList sideKeys{
        QStringLiteral("attachments"), QStringLiteral("sender"), QStringLiteral("reply_to"), QStringLiteral("reply_to_id"),
        QStringLiteral("forwarded_from"), QStringLiteral("forwarded_from_id"), QStringLiteral("referenced_status_id"),
        QStringLiteral("referenced_status"), QStringLiteral("referenced_group_id"), QStringLiteral("referenced_group_message_id"),
        QStringLiteral("referenced_group"), QStringLiteral("link_previews"), QStringLiteral("call_data"), QStringLiteral("location_data"),
        QStringLiteral("contact_data"), QStringLiteral("poll_data"), QStringLiteral("type"), QStringLiteral("metadata"),
        QStringLiteral("is_encrypted"), QStringLiteral("view_once"), QStringLiteral("view_once_opened")};
    const QVariant inner = payload.value(QStringLiteral("message"));
    if (!isMap(inner))
        return payload;
    QVariantMap merged = inner.toMap();
    for (const QString &key : sideKeys) {
        const QVariant value = payload.value(key);
        if (value.isValid() && !value.isNull())
            merged.insert(key, value);
    }
    return merged;
}

} // namespace

NotificationManager::NotificationManager(std::unique_ptr<DesktopNotificationService> service, ApiService *api, ProviderContainer *ref)
    : _service(std::move(service)), _api(api), _ref(ref)
{
}

NotificationManager::~NotificationManager() = default;

QCoro::Task<NotificationManager *> NotificationManager::create(ApiService *api, ProviderContainer *ref)
{
    if (_instance) {
        qDebug().noquote() << QStringLiteral("⚠️ NotificationManager already exists, returning existing instance");
        co_return _instance.data();
    }
    try {
        NotificationRealtimeLink *link = nullptr;
        try {
            link = &ref->read(notificationRealtimeLinkProvider);
        } catch (...) {
            qDebug().noquote() << QStringLiteral("⚠️ Could not read shared PusherService: ") + describeException(std::current_exception());
            throw;
        }
        auto service = std::make_unique<DesktopNotificationService>(*link, DesktopNotifier::instance());
        co_await service->initialize();
        DesktopInboxNotification::bindService(service.get());
        _instance = new NotificationManager(std::move(service), api, ref);
        co_return _instance.data();
    } catch (...) {
        qDebug().noquote() << QStringLiteral("❌ Failed to create NotificationManager: ") + describeException(std::current_exception());
        throw;
    }
}

QCoro::Task<NotificationManager *> NotificationManager::ensureReady(ApiService *api, ProviderContainer *ref)
{
    co_await creationLock().lock();
    AsyncMutex::Guard guard(creationLock());
    if (!_instance)
        co_await create(api, ref);
    QPointer<NotificationManager> manager = _instance;
    if (_setupDone) {
        co_await manager->refreshRealtimeSubscriptions();
    } else {
        co_await manager->setup();
        _setupDone = true;
    }
    co_return manager.data();
}

void NotificationManager::reset()
{
    DesktopInboxNotification::bindService(nullptr);
    if (_instance)
        _instance->deleteLater();
    _instance = nullptr;
    _setupDone = false;
}

QCoro::Task<> NotificationManager::setup()
{
    QPointer<NotificationManager> self(this);
    DesktopInboxNotification::loadFromCache();
    if (_api)
        launchGuarded(DesktopInboxNotification::loadFromApi(_api), QStringLiteral("DesktopInboxNotification: load settings failed"));
    if (!co_await _service->requestPermissions())
        qDebug().noquote() << QStringLiteral("⚠️ Notification permissions not granted");
    const std::optional<QString> token = co_await _service->getDeviceToken();
    if (token && !token->isEmpty())
        qDebug().noquote() << QStringLiteral("ℹ️ Unexpected device token on desktop; push registration not used.");
    if (!stillAlive(self))
        co_return;
    setupHandlers();
    wireInboxNotifications();
}

QCoro::Task<> NotificationManager::refreshRealtimeSubscriptions()
{
    QPointer<NotificationManager> self(this);
    co_await _service->refreshAfterLogin();
    if (stillAlive(self))
        wireInboxNotifications();
}

void NotificationManager::setupHandlers()
{
    _service->onForegroundMessage = [this](const QVariantMap &invite) { onForegroundMessage(invite); };
}

void NotificationManager::wireInboxNotifications()
{
    QPointer<NotificationManager> self(this);
    _service->onInboxMessage = [self](const QVariantMap &event) {
        if (self)
            launchGuarded(self->handleInboxMessageNotification(event), QStringLiteral("Inbox notification"));
    };
}

void NotificationManager::onForegroundMessage(const QVariantMap &invite)
{
    // The invite names the caller: only its kind goes to the log.
    QString kind = asText(invite.value(QStringLiteral("type"))).value_or(QString());
    if (kind.isEmpty())
        kind = asText(invite.value(QStringLiteral("action"))).value_or(QString());
    qDebug().noquote() << QStringLiteral("📨 Foreground notification: ") + kind;
    const bool callKind = kind == QStringLiteral("invite") || kind == QStringLiteral("incoming_call") || kind == QStringLiteral("call_invite");
    const QVariant sessionId = invite.value(QStringLiteral("session_id"));
    const bool looksLikeCall = sessionId.isValid() && !sessionId.isNull() && isMap(invite.value(QStringLiteral("caller")));
    if (!callKind && !looksLikeCall)
        return;
    bool ok = false;
    const qint64 conversation = invite.value(QStringLiteral("conversation_id")).toString().toLongLong(&ok);
    if (onIncomingCallInvite)
        onIncomingCallInvite(QVariantMap{{QStringLiteral("payload"), invite}}, ok ? std::optional<qint64>(conversation) : std::nullopt);
}

QCoro::Task<> NotificationManager::handleInboxMessageNotification(QVariantMap event)
{
    const QVariant inner = event.value(QStringLiteral("message"));
    const QVariant data = event.value(QStringLiteral("data"));
    QVariantMap message;
    if (isMap(inner))
        message = mergeMessageBroadcastPayload(event);
    else if (isMap(data))
        message = data.toMap();
    else
        message = event;

    const std::optional<qint64> currentUserId = Preferences::instance().getInt(SessionKeys::userId);
    if (!currentUserId)
        co_return;
    const QVariant sender = message.value(QStringLiteral("sender"));
    std::optional<qint64> senderId;
    if (isMap(sender))
        senderId = asInt(sender.toMap().value(QStringLiteral("id")));
    else if (message.contains(QStringLiteral("sender_id")))
        senderId = asInt(message.value(QStringLiteral("sender_id")));
    else
        senderId = asInt(message.value(QStringLiteral("senderId")));

    const auto firstInt = [&message](const QString &key, const QString &alternative) {
        auto value = asInt(message.value(key));
        return value ? value : asInt(message.value(alternative));
    };
    const std::optional<qint64> messageId = firstInt(QStringLiteral("id"), QStringLiteral("message_id"));
    if (!messageId)
        co_return;
    const std::optional<qint64> conversationId = firstInt(QStringLiteral("conversation_id"), QStringLiteral("conversationId"));
    const std::optional<qint64> groupId = firstInt(QStringLiteral("group_id"), QStringLiteral("groupId"));
    const bool isGroup = groupId.has_value() || message.value(QStringLiteral("is_group")) == QVariant(true);

    co_await DesktopInboxNotification::showFromInbox(_ref, conversationId, *currentUserId, groupId, isGroup, *messageId, message, senderId);
}

QCoro::Task<> NotificationManager::showNotification(QString body, QVariantMap payload)
{
    if (!DesktopInboxNotification::desktopEnabled())
        co_return;
    const QString title = QStringLiteral("Incoming call");
    co_await _service->showLocalNotification(title, body, payload, std::nullopt, std::nullopt);
}

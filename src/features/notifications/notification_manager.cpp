/*
 * Runs the life of desktop notifications from start to tap. ensureReady() is the serialised way
 * in: it starts the toast service, runs setup() the first time and refreshes the channel wiring
 * afterwards. Signals of the service then drive the rest: an invite is checked and passed on as
 * incomingCallInvite, while a tap or typed reply goes through handleNotificationTap(), which opens
 * a call, navigates or sends the reply. The coroutines can outlive the manager, so they hold a
 * QPointer to it and check that before using members again after a wait.
 */
#include "features/notifications/notification_manager.h"

#include "core/async/async_mutex.h"
#include "core/async/clock.h"
#include "core/json/json_reader.h"
#include "core/secure/secure_store.h"
#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/logging/log_categories.h"
#include "core/config/env_config.h"
#include "core/prefs/preferences.h"
#include "features/notifications/desktop_inbox_notification.h"
#include "features/notifications/desktop_notification_service.h"
#include "features/notifications/notification_navigator.h"
#include "features/notifications/notification_payload_text.h"
#include "features/notifications/notification_realtime_link.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

using namespace Json;

namespace {

QString kindOf(const QVariantMap &map, const QString &key)
{
    return asText(map.value(key)).value_or(QString());
}

} // namespace

NotificationManager::NotificationManager(Deps deps)
    : _deps(std::move(deps)), _api(_deps.api), _readiness(std::make_shared<AsyncMutex>())
{
}

// Defined here, where DesktopNotificationService is a complete type; the header only
// forward-declares it, which is not enough for the unique_ptr to delete it.
NotificationManager::~NotificationManager() = default;

QCoro::Task<> NotificationManager::start()
{
    // _service stays null until initialize() has finished, so this check recognises a completed
    // start, not one still in progress. Callers that may overlap go through ensureReady(), whose
    // lock covers the wait.
    if (_service) {
        qCDebug(lcNotifications).noquote() << QStringLiteral("⚠️ NotificationManager already exists, returning existing instance");
        co_return;
    }
    QPointer<NotificationManager> self(this);
    try {
        NotificationRealtimeLink *link = nullptr;
        try {
            link = &_deps.realtimeLink();
        } catch (...) {
            qCDebug(lcNotifications).noquote() << QStringLiteral("⚠️ Could not read shared PusherService: ") + describeException(std::current_exception());
            throw;
        }
        // The service is kept in a local until initialize() succeeds. If that throws, or the
        // manager is destroyed meanwhile, the local is dropped, _service remains null and a later
        // call can try again.
        auto service = std::make_unique<DesktopNotificationService>(*link, _deps.notifier, _deps.clock, _deps.secrets, _deps.prefs, _deps.config);
        co_await service->initialize();
        if (!stillAlive(self))
            co_return;
        _service = std::move(service);
    } catch (...) {
        qCDebug(lcNotifications).noquote() << QStringLiteral("❌ Failed to create NotificationManager: ") + describeException(std::current_exception());
        throw;
    }
}

QCoro::Task<> NotificationManager::ensureReady()
{
    QPointer<NotificationManager> self(this);
    // This copy keeps the mutex alive for the coroutine if the manager goes away. It is declared
    // before the guard, so the guard is destroyed first, while the mutex still exists.
    const std::shared_ptr<AsyncMutex> readiness = _readiness;
    co_await readiness->lock();
    AsyncMutex::Guard guard(*readiness);
    if (!stillAlive(self))
        co_return;
    if (!_service)
        co_await start();
    if (!stillAlive(self))
        co_return;
    // The flag is set after setup() returns, so a setup that throws is run again on the next call.
    // The first round needs no refresh because initialize() has already dealt with the wiring.
    if (_setupDone) {
        co_await refreshRealtimeSubscriptions();
    } else {
        co_await setup();
        if (stillAlive(self))
            _setupDone = true;
    }
}

// Needs a running service. It connects the signal handlers at its end, so running it twice on one
// service would deliver every tap and invite twice; ensureReady() prevents that with _setupDone.
QCoro::Task<> NotificationManager::setup()
{
    QPointer<NotificationManager> self(this);
    Preferences &prefs = _deps.prefs;
    DesktopInboxNotification &toasts = _deps.toasts();
    // Cached settings apply at once, and the request to the service runs on its own without being
    // awaited, so a slow network does not hold up setup. The reference to toasts is not used after
    // the first wait below.
    toasts.loadFromCache(prefs);
    if (_api)
        launchGuarded(toasts.loadFromApi(_api, &prefs), QStringLiteral("DesktopInboxNotification: load settings failed"));
    const bool permitted = co_await _service->requestPermissions();
    if (!stillAlive(self))
        co_return;
    // A refusal is logged and setup carries on, so the handlers are connected either way.
    if (!permitted)
        qCDebug(lcNotifications).noquote() << QStringLiteral("⚠️ Notification permissions not granted");
    const std::optional<QString> token = co_await _service->getDeviceToken();
    if (token && !token->isEmpty())
        qCDebug(lcNotifications).noquote() << QStringLiteral("ℹ️ Unexpected device token on desktop; push registration not used.");
    if (!stillAlive(self))
        co_return;
    setupHandlers();
}

QCoro::Task<> NotificationManager::refreshRealtimeSubscriptions()
{
    QPointer<NotificationManager> self(this);
    co_await _service->refreshAfterLogin();
}

void NotificationManager::setupHandlers()
{
    connect(_service.get(), &NotificationService::callInviteReceived, this, &NotificationManager::onForegroundMessage);
    // The tap handler is a coroutine that takes its map by value, so it keeps its own copy once
    // the signal's argument is gone. Using the manager as context drops the connection when it is
    // destroyed.
    connect(_service.get(), &NotificationService::notificationTapped, this, [this](const QVariantMap &tapped) {
        const bool reply = tapped.value(QStringLiteral("type")).toString() == QStringLiteral("message_reply");
        launchGuarded(handleNotificationTap(tapped), reply ? QStringLiteral("❌ Error handling notification reply") : QStringLiteral("⚠️ Notification tap"));
    });
}

void NotificationManager::onForegroundMessage(const QVariantMap &invite)
{
    // The invite names the caller: only its kind goes to the log.
    QString kind = asText(invite.value(QStringLiteral("type"))).value_or(QString());
    if (kind.isEmpty())
        kind = asText(invite.value(QStringLiteral("action"))).value_or(QString());
    qCDebug(lcNotifications).noquote() << QStringLiteral("📨 Foreground notification: ") + kind;
    const bool callKind = kind == QStringLiteral("invite") || kind == QStringLiteral("incoming_call") || kind == QStringLiteral("call_invite");
    // An invite of an unknown kind still counts as a call when it has a non-null session_id and a
    // caller map; one that fails both tests is dropped here.
    const QVariant sessionId = invite.value(QStringLiteral("session_id"));
    const bool looksLikeCall = sessionId.isValid() && !sessionId.isNull() && isMap(invite.value(QStringLiteral("caller")));
    if (!callKind && !looksLikeCall)
        return;
    bool ok = false;
    // A missing or non-numeric id leaves ok false and is passed on as none: "42" gives 42, an
    // absent member becomes an empty string and gives none.
    const qint64 conversation = invite.value(QStringLiteral("conversation_id")).toString().toLongLong(&ok);
    Q_EMIT incomingCallInvite(QVariantMap{{QStringLiteral("payload"), invite}}, ok ? std::optional<qint64>(conversation) : std::nullopt);
}

QCoro::Task<> NotificationManager::showNotification(QString body, QVariantMap payload)
{
    if (!_deps.toasts().desktopEnabled())
        co_return;
    const QString title = QStringLiteral("Incoming call");
    co_await _service->showLocalNotification(title, body, QJsonObject::fromVariantMap(payload), std::nullopt, std::nullopt);
}

std::optional<QVariantMap> NotificationManager::parsePayloadString(const QString &text)
{
    return parseNotificationPayloadText(text, PayloadValues::asWritten);
}

QCoro::Task<> NotificationManager::handleNotificationTap(QVariantMap tapped)
{
    QPointer<NotificationManager> self(this);
    // The tapped map may carry the typed reply and the message: only its kind is logged.
    const QString tappedType = kindOf(tapped, QStringLiteral("type"));
    qCDebug(lcNotifications).noquote() << QStringLiteral("📬 Notification tapped: ") + (tappedType.isEmpty() ? QStringLiteral("tap") : tappedType);

    // A message_reply without a reply_text member is not sent as a reply; it continues below as an
    // ordinary tap.
    if (tappedType == QStringLiteral("message_reply") && tapped.contains(QStringLiteral("reply_text"))) {
        co_await handleNotificationReply(std::move(tapped));
        co_return;
    }

    const QString dataText = asText(tapped.value(QStringLiteral("data"))).value_or(QString());
    const std::optional<QVariantMap> parsed = dataText.isEmpty() ? std::nullopt : parsePayloadString(dataText);
    const std::optional<NotificationTarget> payload = parsed ? std::optional<NotificationTarget>(NotificationTarget::fromMap(*parsed)) : std::nullopt;
    // Two views are kept: the payload alone, and the tap laid over it. navigateTo() needs both,
    // since chats are chosen from the payload and the other destinations from the combined view.
    const NotificationTarget target = NotificationTarget::fromMap(tapped).over(payload.value_or(NotificationTarget()));
    // The raw text is searched as well, so a call is still recognised when the payload could not
    // be parsed or its kind did not come through.
    const bool callTap = target.isCall() || dataText.contains(QStringLiteral("incoming_call")) || dataText.contains(QStringLiteral("call_invite"));

    try {
        _deps.showMainWindow();
    } catch (...) {
        // No window to bring forward (yet): the navigation below still applies.
    }

    // Payload members go in first and the tap's are inserted after them, so on a shared key the
    // tap wins. The "data" text itself stays in the map given to openCall().
    QVariantMap merged = parsed.value_or(QVariantMap());
    for (auto it = tapped.cbegin(); it != tapped.cend(); ++it)
        merged.insert(it.key(), it.value());
    try {
        if (callTap) {
            co_await _deps.openCall(merged);
            co_return;
        }
        if (stillAlive(self))
            navigateTo(target, payload);
    } catch (...) {
        qCDebug(lcNotifications).noquote() << QStringLiteral("⚠️ Notification tap navigation: ") + describeException(std::current_exception());
    }
}

void NotificationManager::navigateTo(const NotificationTarget &target, const std::optional<NotificationTarget> &payload)
{
    const NotificationNavigator &navigator = _deps.navigator;
    if (target.kind == QStringLiteral("world_activity") || target.kind == QStringLiteral("live_started")) {
        // An absent id, 0 and negative ids all count as no target. A broadcast is preferred to a
        // post, and with neither the tap falls through to the chat handling below.
        if (target.broadcastId.value_or(0) > 0) {
            navigator.openLiveBroadcasts();
            return;
        }
        if (target.postId.value_or(0) > 0) {
            navigator.openWorldFeedPost(*target.postId);
            return;
        }
    }
    // A chat is opened only from the toast's own payload, never from what the tap added.
    if (!payload)
        return;
    // The group is checked first, so a payload with both ids opens the group. A missing message id
    // is passed as 0.
    if (payload->groupId) {
        navigator.openGroupMessage(*payload->groupId, payload->messageId.value_or(0));
        return;
    }
    if (payload->conversationId)
        navigator.openConversation(*payload->conversationId);
}

QCoro::Task<> NotificationManager::handleNotificationReply(QVariantMap reply)
{
    QPointer<NotificationManager> self(this);
    // Trimming makes a reply of spaces count as empty, so it is not sent.
    const QString text = asText(reply.value(QStringLiteral("reply_text"))).value_or(QString()).trimmed();
    if (text.isEmpty()) {
        qCDebug(lcNotifications).noquote() << QStringLiteral("⚠️ Cannot send reply: reply_text is missing or empty");
        co_return;
    }
    // The chat is looked for in the reply's own members first, then in the text under "payload",
    // and under "data" if that text is empty. The routing form is tried before the general parser:
    // "reply|g=7" yields group_id 7 and so a group chat.
    std::optional<ChatRef> target = NotificationTarget::fromMap(reply).chat();
    if (!target) {
        QString carried = asText(reply.value(QStringLiteral("payload"))).value_or(QString());
        if (carried.isEmpty())
            carried = asText(reply.value(QStringLiteral("data"))).value_or(QString());
        if (!carried.isEmpty()) {
            std::optional<QVariantMap> ids = DesktopNotificationService::parseWindowsReplyRouting(carried);
            if (!ids)
                ids = parsePayloadString(carried);
            if (ids)
                target = NotificationTarget::fromMap(*ids).chat();
        }
    }
    if (!target) {
        qCDebug(lcNotifications).noquote() << QStringLiteral("⚠️ Cannot send reply: conversation_id/group_id missing");
        co_return;
    }
    const ChatRef chat = *target;
    // What the user typed is theirs: the log names the chat, never the text. The sender keeps the
    // reply until the service has it (offline, or while the service fails it).
    try {
        qCDebug(lcNotifications).noquote() << (chat.isGroup() ? QStringLiteral("💬 Sending reply to group %1") : QStringLiteral("💬 Sending reply to conversation %1")).arg(chat.id);
        // If handing over the reply throws, the function ends here and the chat keeps its unread
        // state.
        _deps.sendReply(chat, text);
    } catch (...) {
        qCDebug(lcNotifications).noquote() << QStringLiteral("❌ Error sending reply: ") + describeException(std::current_exception());
        co_return;
    }
    // Without a client or a connection the local unread mark is left alone too, so the lists do
    // not show a chat as read that the service was never told about.
    if (!stillAlive(self) || !_api || !_deps.isOnline())
        co_return;

    try {
        // Answering a chat reads it.
        _deps.clearUnread(chat);
        if (chat.isGroup()) {
            // The request has its own handler so that a failed read mark does not skip the badge
            // refresh below; the conversation branch does the same.
            try {
                co_await _api->post(QStringLiteral("/groups/%1/read").arg(chat.id));
            } catch (...) {
                qCDebug(lcNotifications).noquote() << QStringLiteral("Mark group read after notification reply: ") + describeException(std::current_exception());
            }
        } else {
            try {
                co_await _api->markConversationRead(chat.id);
            } catch (...) {
                qCDebug(lcNotifications).noquote() << QStringLiteral("Mark conversation read after notification reply: ")
                        + describeException(std::current_exception());
            }
        }
        // The manager may have been destroyed during the request, and refreshBadge is reached
        // through its _deps.
        if (!stillAlive(self))
            co_return;
        co_await _deps.refreshBadge();
    } catch (...) {
        // The reply has already been handed over at this point; what arrives here comes from
        // clearUnread() or refreshBadge(), and the reply is not sent again.
        qCDebug(lcNotifications).noquote() << QStringLiteral("❌ Error sending reply: ") + describeException(std::current_exception());
    }
}


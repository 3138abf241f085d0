#pragma once

#include "core/api/api_service.h"
#include "core/models/chat_ref.h"
#include "features/notifications/notification_target.h"
#include "realtime/inbox_event.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class AsyncMutex;
class Clock;
class DesktopInboxNotification;
class DesktopNotificationService;
class DesktopNotifier;
class EnvConfig;
class NotificationNavigator;
class NotificationRealtimeLink;
class Preferences;
class SecureStore;

// The owner of desktop notifications: starts the toast service, wires it to the signed-in
// user's private channel and turns call invites into call toasts (message toasts follow the chat
// session's new messages, see SessionMessageToasts). One per provider container (notificationManagerProvider); sign-out invalidates it, so
// the next set-up starts afresh. What a tap or a reply does outside the toasts (the call screen,
// the chat sender, the unread counts, the window) is handed in by the composition. UI thread only.
class NotificationManager : public QObject {
    Q_OBJECT
public:
    struct Deps {
        // The REST client; none leaves replies unread on the service and the flags cached.
        ApiService *api = nullptr;
        // The realtime link the toast service listens on, taken when the service starts; may throw
        // (no realtime configuration), which fails the start.
        std::function<NotificationRealtimeLink &()> realtimeLink;
        DesktopNotifier &notifier;
        Clock &clock;
        SecureStore &secrets;
        Preferences &prefs;
        const EnvConfig &config;
        // The signed-in account's toast rule, which a change of account replaces.
        std::function<DesktopInboxNotification &()> toasts;
        const NotificationNavigator &navigator;
        // Brings the main window forward; may throw when there is none yet.
        std::function<void()> showMainWindow;
        // A tapped call toast, for the incoming-call flow.
        std::function<QCoro::Task<>(QVariantMap tapped)> openCall;
        // Hands a typed reply to the chat sender, which keeps it until the service has it.
        std::function<void(ChatRef chat, const QString &text)> sendReply;
        std::function<bool()> isOnline;
        // Clears the chat's unread mark in the chat lists.
        std::function<void(ChatRef chat)> clearUnread;
        // Refreshes the taskbar badge when the shell shows one.
        std::function<QCoro::Task<>()> refreshBadge;
    };

    explicit NotificationManager(Deps deps);
    ~NotificationManager() override;

    // Starts the toast platform and wires the channel when signed in; a second call keeps the
    // running service. Throws when the toast platform cannot start; nothing is kept then.
    [[nodiscard]] QCoro::Task<> start();
    // Starts when needed; the first time runs setup(), later times refreshes the channel wiring.
    // Overlapping calls are served one after the other, so one toast service is ever started.
    [[nodiscard]] QCoro::Task<> ensureReady();
    [[nodiscard]] bool isStarted() const { return _service != nullptr; }

    [[nodiscard]] QCoro::Task<> setup();
    [[nodiscard]] QCoro::Task<> refreshRealtimeSubscriptions();
    // The incoming-call handler's own call toast, shown only while desktop toasts are on.
    [[nodiscard]] QCoro::Task<> showNotification(QString body, QVariantMap payload);

    [[nodiscard]] DesktopNotificationService &service() const { return *_service; }

    // "key=value&..." pairs taken as written, or a JSON object; none when neither.
    [[nodiscard]] static std::optional<QVariantMap> parsePayloadString(const QString &text);
    // A click opens the toast's chat (a call tap goes to the incoming-call handler, or a post,
    // or the live section); a reply is sent without opening anything. Failures end in one log line.
    [[nodiscard]] QCoro::Task<> handleNotificationTap(QVariantMap tapped);

Q_SIGNALS:
    // A call invite on the user channel, for the incoming-call handler: {"payload": invite} and
    // the invite's conversation id.
    void incomingCallInvite(const QVariantMap &message, std::optional<qint64> conversationId);

private:
    void setupHandlers();
    void onForegroundMessage(const QVariantMap &invite);
    // `target` is the tap over the toast's payload; `payload` the payload alone.
    void navigateTo(const NotificationTarget &target, const std::optional<NotificationTarget> &payload);
    // Hands a typed reply to the chat sender, which keeps it until the service has it, and reads
    // the chat.
    [[nodiscard]] QCoro::Task<> handleNotificationReply(QVariantMap reply);

    Deps _deps;
    std::unique_ptr<DesktopNotificationService> _service;
    QPointer<ApiService> _api;
    // Shared with the coroutines waiting on it, so a manager destroyed meanwhile leaves them a
    // lock that still exists.
    std::shared_ptr<AsyncMutex> _readiness;
    bool _setupDone = false;
};

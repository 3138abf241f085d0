#pragma once

#include "core/api/api_service.h"
#include "realtime/inbox_event.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class DesktopNotificationService;
class ProviderContainer;

// The process-wide owner of desktop notifications: creates the toast service once, wires it to
// the signed-in user's private channel, turns inbox events into message toasts and call invites
// into call toasts. Lives outside the provider container; keeps the container it was created
// with to read providers later. UI thread only.
class NotificationManager : public QObject {
public:
    ~NotificationManager() override;

    // The instance, created (toast platform started, channel wired when signed in) when there is
    // none. Throws when the toast platform cannot start; nothing is kept then.
    [[nodiscard]] static QCoro::Task<NotificationManager *> create(ApiService *api, ProviderContainer *ref);
    // Creates when needed; the first time runs setup(), later times refreshes the channel wiring.
    // Overlapping calls are served one after the other, so one manager is ever created.
    [[nodiscard]] static QCoro::Task<NotificationManager *> ensureReady(ApiService *api, ProviderContainer *ref);
    // Forgets the instance (sign-out, after the realtime link was disconnected).
    static void reset();
    [[nodiscard]] static NotificationManager *instance() { return _instance; }

    [[nodiscard]] QCoro::Task<> setup();
    [[nodiscard]] QCoro::Task<> refreshRealtimeSubscriptions();
    // The incoming-call handler's own call toast, shown only while desktop toasts are on.
    [[nodiscard]] QCoro::Task<> showNotification(QString body, QVariantMap payload);

    [[nodiscard]] DesktopNotificationService &service() const { return *_service; }

    // Told of every call invite on the user channel, for the incoming-call handler:
    // {"payload": invite} and the invite's conversation id.
    std::function<void(const QVariantMap &message, std::optional<qint64> conversationId)> onIncomingCallInvite;
    // Told of every tap on a call toast, with the toast's payload merged under the tap's members;
    // the incoming-call handler installs it.
    std::function<QCoro::Task<>(QVariantMap call)> onCallNotificationTap;

    // "key=value&..." pairs taken as written, or a JSON object; none when neither.
    [[nodiscard]] static std::optional<QVariantMap> parsePayloadString(const QString &text);

private:
    NotificationManager(std::unique_ptr<DesktopNotificationService> service, ApiService *api, ProviderContainer *ref);

    void setupHandlers();
    void wireInboxNotifications();
    void onForegroundMessage(const QVariantMap &invite);
    [[nodiscard]] QCoro::Task<> handleInboxMessageNotification(InboxEvent event);
    // A click opens the toast's chat (or call, post, live section); a reply is sent without
    // opening anything. Failures end in one log line.
    [[nodiscard]] QCoro::Task<> handleNotificationTap(QVariantMap tapped);
    void navigateToPayload(const std::optional<QString> &kind, const QVariantMap &merged, const std::optional<QVariantMap> &parsed);
    [[nodiscard]] QCoro::Task<> handleNotificationReply(QVariantMap reply);

    std::unique_ptr<DesktopNotificationService> _service;
    QPointer<ApiService> _api;
    ProviderContainer *_ref;

    static inline QPointer<NotificationManager> _instance;
    static inline bool _setupDone = false;
};

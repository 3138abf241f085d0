#pragma once

#include "platform/notifications/desktop_notifier.h"
#include "realtime/inbox_event.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QVariantMap>

#include <functional>
#include <optional>

class Clock;
class EnvConfig;
class Preferences;
class SecureStore;
class NotificationRealtimeLink;
class QNetworkAccessManager;

// What a toast service tells the notification manager.
class NotificationService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    // A call invite arrived on the user channel.
    void callInviteReceived(const QVariantMap &invite);
    // A toast was activated: {"data": payload text} for a click, the reply map (type
    // "message_reply", "reply_text" and the payload's members) for an inline reply.
    void notificationTapped(const QVariantMap &activation);
};

// Shows desktop toasts and listens on the signed-in user's private channel ("user.<id>") for
// inbox messages and call invites. Message toasts carry a reply field and the sender's large
// icon; when the notifier refuses one, it is tried again without the icon, then as a plain toast.
// UI thread only; failures are logged, never thrown to the realtime link.
class DesktopNotificationService : public NotificationService {
    Q_OBJECT
public:
    static constexpr int kRememberedPayloads = 64;
    static constexpr qint64 kIconPatienceMs = 2000;

    DesktopNotificationService(NotificationRealtimeLink &link, DesktopNotifier &notifier, Clock &clock, SecureStore &secrets,
                               const Preferences &prefs, const EnvConfig &config, QObject *parent = nullptr);

    // Starts the toast platform (throws when it cannot) and wires the user channel when signed in.
    [[nodiscard]] QCoro::Task<> initialize();
    // Moves the wiring to the user now signed in.
    [[nodiscard]] QCoro::Task<> refreshAfterLogin();
    // Desktop toasts need no permission and no push registration.
    [[nodiscard]] QCoro::Task<bool> requestPermissions() const { co_return true; }
    [[nodiscard]] QCoro::Task<std::optional<QString>> getDeviceToken() const { co_return std::nullopt; }

    // Shows one toast. A payload naming a conversation or group (and not a call) makes a message
    // toast; anything else a plain one. Never throws but when a relative avatar address cannot
    // be resolved for want of configuration.
    [[nodiscard]] QCoro::Task<> showLocalNotification(QString title, QString body, QJsonObject payload, std::optional<QString> avatarUrl,
                                                      std::optional<QString> senderName, std::optional<QString> subtitle = std::nullopt);

    [[nodiscard]] std::optional<qint64> userId() const { return _userId; }
    [[nodiscard]] bool userChannelWired() const { return _userChannelWired; }
    [[nodiscard]] std::optional<QString> payloadFor(qint64 toastId) const;
    [[nodiscard]] int rememberedPayloads() const { return int(_payloadsByNotificationId.size()); }
    [[nodiscard]] const std::optional<QString> &lastMessagePayload() const { return _lastMessagePayload; }

    // "reply|g=<group>" when the group id is above 0, else "reply|c=<conversation>", else "reply".
    [[nodiscard]] static QString buildWindowsReplyArguments(std::optional<qint64> conversationId, std::optional<qint64> groupId);
    // {"type":"message","conversation_id":…} or {"type":"message","group_id":…} from
    // "reply|c=<digits>" / "reply|g=<digits>"; none for anything else.
    [[nodiscard]] static std::optional<QVariantMap> parseWindowsReplyRouting(const std::optional<QString> &text);
    // A JSON object, else "key=value&…" pairs with percent-decoded values; none when neither.
    [[nodiscard]] static std::optional<QVariantMap> parsePayloadString(const QString &text);

Q_SIGNALS:
    // An inbox message arrived on the user channel.
    void inboxMessage(const InboxEvent &event);

private:
    [[nodiscard]] QCoro::Task<> wireUserChannelIfReady();
    [[nodiscard]] QCoro::Task<> wireUserChannel();
    void onUserInboxEvent(const InboxEvent &event);
    void onCallInvite(const QVariant &data);
    void onNotificationTapped(const DesktopToastActivation &activation);
    [[nodiscard]] QString resolveReplyPayload(const DesktopToastActivation &activation) const;
    void handleNotificationReply(const QString &payloadText, const QString &replyText);
    [[nodiscard]] QCoro::Task<std::optional<QString>> composeIcon(std::optional<QString> avatar, QString name);
    [[nodiscard]] QCoro::Task<bool> tryShow(DesktopToast toast, bool messageToast);
    void rememberPayload(qint64 toastId, const QString &payloadText, bool messageToast);

    NotificationRealtimeLink &_link;
    DesktopNotifier &_notifier;
    Clock &_clock;
    SecureStore &_secrets;
    const Preferences &_prefs;
    const EnvConfig &_config;
    // Fetches avatar pictures for the toasts' icons: a client of its own, without the API's token.
    QNetworkAccessManager *_iconNetwork;
    QList<QPair<qint64, QString>> _payloadsByNotificationId; // insertion order
    std::optional<QString> _lastMessagePayload;
    std::optional<qint64> _userId;
    bool _userChannelWired = false;
};

#pragma once

#include "realtime/inbox_event.h"

#include <QCoroTask>
#include <QPointer>
#include <QVariantMap>

#include <deque>
#include <optional>

class ApiService;
class DesktopNotificationService;
class Preferences;
class ProviderContainer;

// Decides whether a received message is announced and composes its toast. Process-wide state:
// the two notification flags (a cached copy of the server's settings) and the memory of the last
// 300 announced messages, which makes the inbox sync and the notification manager announce each
// message once. One-to-one and group messages are numbered apart, so the memory keys by kind.
// UI thread only.
class DesktopInboxNotification {
public:
    static constexpr int kRecentMessageMemory = 300;
    static constexpr int kBodyLimit = 120;
    static inline const QString kDesktopPreference = QStringLiteral("desktop_notifications_enabled");
    static inline const QString kPreviewPreference = QStringLiteral("notification_preview_enabled");

    // Flags from the preferences ("desktop_notifications_enabled", "notification_preview_enabled";
    // on when absent).
    static void loadFromCache(const Preferences &prefs);
    // Flags from GET /notification-settings, then cached; a failure is logged and falls back to
    // the cache.
    [[nodiscard]] static QCoro::Task<> loadFromApi(ApiService *api, Preferences *prefs);

    // The should-notify rule. Records the message (by kind and id) once it passes the flag and
    // own-message tests; a recorded message is refused.
    [[nodiscard]] static bool shouldNotify(ProviderContainer *ref, std::optional<qint64> conversationId, qint64 currentUserId,
                                           std::optional<qint64> groupId, bool isGroup, qint64 messageId, std::optional<qint64> senderId);
    // Runs the rule for the message and, when it agrees, shows its toast through `service`
    // (nothing when the service is gone).
    [[nodiscard]] static QCoro::Task<> showFromInbox(QPointer<DesktopNotificationService> service, ProviderContainer *ref, InboxEvent event,
                                                     qint64 currentUserId);

    // Title, subtitle and body of a message toast.
    struct Composition {
        QString title;
        std::optional<QString> subtitle;
        QString body;
        std::optional<QString> senderName;
    };
    [[nodiscard]] static Composition compose(const QJsonObject &message, bool isGroup);

    [[nodiscard]] static bool desktopEnabled() { return _desktopEnabled; }
    [[nodiscard]] static bool previewEnabled() { return _previewEnabled; }
    // The user's choice, saved on the settings screen: applies to the next message at once.
    static void setDesktopEnabled(bool enabled) { _desktopEnabled = enabled; }
    static void setPreviewEnabled(bool enabled) { _previewEnabled = enabled; }

private:
    struct MessageKey {
        bool group = false;
        qint64 id = 0;
        bool operator==(const MessageKey &) const = default;
    };

    // Before the first load the stored defaults apply: both on.
    static inline bool _desktopEnabled = true;
    static inline bool _previewEnabled = true;
    static inline std::deque<MessageKey> _recentMessageIds;
};

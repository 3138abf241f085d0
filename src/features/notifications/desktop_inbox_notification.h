#pragma once

#include "core/providers/core_providers.h"
#include "realtime/inbox_event.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <deque>
#include <optional>

class ApiService;
class DesktopNotificationService;
class EnvConfig;
class NotificationWindowProbe;
class Preferences;

// Decides whether a received message is announced and composes its toast. Holds the signed-in
// account's two notification flags (a cached copy of the server's settings) and the memory of the
// last 300 announced messages, so a message pushed twice is announced once. One-to-one and group
// messages are numbered apart, so the memory keys by kind. One per account
// (desktopInboxNotificationProvider). UI thread only.
class DesktopInboxNotification : public QObject {
    Q_OBJECT
public:
    static constexpr int kRecentMessageMemory = 300;
    static constexpr int kBodyLimit = 120;
    static inline const QString kDesktopPreference = QStringLiteral("desktop_notifications_enabled");
    static inline const QString kPreviewPreference = QStringLiteral("notification_preview_enabled");

    // What the rule asks about the screen: the main window, the section it shows and the chat
    // open there; and where the senders' pictures lie.
    struct Deps {
        const NotificationWindowProbe &window;
        const CurrentSectionNotifier &section;
        const StateCell<std::optional<qint64>> &selectedGroup;
        const SelectedConversationNotifier &selectedConversation;
        const EnvConfig &config;
    };

    explicit DesktopInboxNotification(Deps deps) : _deps(deps) {}

    // Flags from the preferences ("desktop_notifications_enabled", "notification_preview_enabled";
    // on when absent).
    void loadFromCache(const Preferences &prefs);
    // Flags from GET /notification-settings, then cached; a failure is logged and falls back to
    // the cache. Nothing changes when this object or the preferences end before the answer.
    [[nodiscard]] QCoro::Task<> loadFromApi(ApiService *api, Preferences *prefs);

    // The should-notify rule. Records the message (by kind and id) once it passes the flag and
    // own-message tests; a recorded message is refused.
    [[nodiscard]] bool shouldNotify(std::optional<qint64> conversationId, qint64 currentUserId, std::optional<qint64> groupId,
                                    bool isGroup, qint64 messageId, std::optional<qint64> senderId);
    // Runs the rule for the message and, when it agrees, shows its toast through `service`
    // (nothing when the service is gone).
    [[nodiscard]] QCoro::Task<> showFromInbox(QPointer<DesktopNotificationService> service, InboxEvent event, qint64 currentUserId);

    // Title, subtitle and body of a message toast.
    struct Composition {
        QString title;
        std::optional<QString> subtitle;
        QString body;
        std::optional<QString> senderName;
    };
    [[nodiscard]] Composition compose(const QJsonObject &message, bool isGroup) const;

    [[nodiscard]] bool desktopEnabled() const { return _desktopEnabled; }
    [[nodiscard]] bool previewEnabled() const { return _previewEnabled; }
    // The user's choice, saved on the settings screen: applies to the next message at once.
    void setDesktopEnabled(bool enabled) { _desktopEnabled = enabled; }
    void setPreviewEnabled(bool enabled) { _previewEnabled = enabled; }

private:
    struct MessageKey {
        bool group = false;
        qint64 id = 0;
        bool operator==(const MessageKey &) const = default;
    };

    Deps _deps;
    // Before the first load the stored defaults apply: both on.
    bool _desktopEnabled = true;
    bool _previewEnabled = true;
    std::deque<MessageKey> _recentMessageIds;
};

// The signed-in account's toast rule; a new one after every change of account.
extern const Provider<DesktopInboxNotification> desktopInboxNotificationProvider;

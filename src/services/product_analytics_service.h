#pragma once

#include "core/async/clock.h"
#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>

#include <memory>
#include <optional>

class ApiService;
class Preferences;

// One usage event as it is queued and sent.
struct AnalyticsEvent {
    QString eventName;
    std::optional<QString> featureKey{};
    std::optional<QString> actionKey{};
    QJsonObject properties{}; // sent only when not empty
    QDateTime occurredAt{};   // UTC

    // event_name, feature_key, action_key, properties, occurred_at (ISO 8601 with milliseconds
    // and "Z"), in this order, each only when present.
    [[nodiscard]] QList<QPair<QString, QJsonValue>> fields() const;
    // The same as a JSON object. QJsonObject writes its keys sorted, so the order above is the
    // record's, not the wire's; the service reads the members by name.
    [[nodiscard]] QJsonObject toJson() const;
};

// Tells the service which parts of the program are used and for how long, and a few key
// actions. A session runs while the main window is in front: a start request, a heartbeat every
// 60 s, an end request. Events are queued and sent in batches every 30 s, as soon as 20 wait,
// and when the session ends; a failed batch goes back to the front of the queue (which has no
// bound). Failures never leave the service: start, flush and end log one line, heartbeats none.
// UI thread only; the REST client, the preference store and the clock must outlive it.
class ProductAnalyticsService : public QObject {
    Q_OBJECT
public:
    // Sent as both `platform` and `device_type`: the field names the operating system.
    static constexpr const char *kPlatform = "linux";
    static constexpr qint64 kHeartbeatMs = 60'000;
    static constexpr qint64 kFlushMs = 30'000;
    static constexpr qsizetype kBatchSize = 20;

    ProductAnalyticsService(ApiService &api, Preferences &preferences, Clock &clock, QObject *parent = nullptr);
    // Stops the timers; sends nothing: the REST client goes down in the same teardown, and a
    // request started now would run into it. Call dispose() while both still live.
    ~ProductAnalyticsService() override;

    // Stops the timers and ends a running session without waiting (closing the current feature
    // and sending what is queued first). The service must stay alive until that is done.
    void dispose();

    // Does nothing while a session runs. The session id is kept in the preference
    // "product_analytics_session_uuid", made once per installation.
    [[nodiscard]] QCoro::Task<> startSession();
    // Reports the section or feature now shown ("/chats", "world", "live-broadcast"…); the
    // previous one is closed with the whole seconds spent (none under a second).
    [[nodiscard]] QCoro::Task<> trackFeature(QString feature);
    void trackAction(const QString &actionKey, const QString &feature, const QJsonObject &properties = {});
    [[nodiscard]] QCoro::Task<> flush();
    [[nodiscard]] QCoro::Task<> endSession();

    // Lower case, trimmed, one leading "/" removed; "chat" -> "chats", "live-broadcast" ->
    // "live", "veko" -> "wallet".
    [[nodiscard]] static QString normalizeFeature(const QString &feature);

    [[nodiscard]] const QList<AnalyticsEvent> &queuedEvents() const { return _events; }
    [[nodiscard]] const std::optional<QString> &sessionUuid() const { return _sessionUuid; }
    [[nodiscard]] bool isSessionActive() const { return _sessionActive; }

Q_SIGNALS:
    // endSession() is over: the end request was answered or failed.
    void sessionEnded();

private:
    void enqueue(AnalyticsEvent event);
    [[nodiscard]] QCoro::Task<> closeCurrentFeature();
    [[nodiscard]] QCoro::Task<> heartbeat();
    void stopTimers();

    ApiService &_api;
    Preferences &_preferences;
    Clock &_clock;
    std::optional<QString> _sessionUuid;
    std::optional<QString> _currentFeature;
    std::optional<QDateTime> _featureStartedAt;
    std::unique_ptr<Clock::Timer> _heartbeatTimer;
    std::unique_ptr<Clock::Timer> _flushTimer;
    QList<AnalyticsEvent> _events;
    bool _sessionActive = false;
};

extern const Provider<ProductAnalyticsService> productAnalyticsProvider;

// Key actions reported from anywhere: "message_sent" (chats), "call_started" (calls),
// "status_posted" (status), "gift_sent" (wallet).
namespace ProductAnalytics {
// Queues the action on the container's analytics service; nothing when that does not exist yet
// (composed in src/app).
void action(ProviderContainer &container, const QString &actionKey, const QString &feature, const QJsonObject &properties = {});
} // namespace ProductAnalytics

#include "services/product_analytics_service.h"

#include "core/api/api_service.h"
#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/logging/log_categories.h"
#include "core/prefs/preferences.h"
#include "core/providers/core_providers.h"

#include <QJsonArray>
#include <QPointer>
#include <QSysInfo>
#include <QUuid>

namespace {

const QString kSessionKey = QStringLiteral("product_analytics_session_uuid");

QJsonArray toJsonArray(const QList<AnalyticsEvent> &events)
{
    QJsonArray array;
    for (const AnalyticsEvent &event : events)
        array.append(event.toJson());
    return array;
}

QJsonObject eventsBody(const QString &sessionUuid, const QList<AnalyticsEvent> &events)
{
    return {{QStringLiteral("session_uuid"), sessionUuid},
            {QStringLiteral("platform"), QString::fromLatin1(ProductAnalyticsService::kPlatform)},
            {QStringLiteral("events"), toJsonArray(events)}};
}

// A request whose answer nobody needs; a failure is logged with `label` when one is given.
QCoro::Task<> postQuietly(ApiService &api, QString path, QJsonObject body, QString label)
{
    try {
        co_await api.post(std::move(path), std::move(body));
    } catch (...) {
        if (!label.isEmpty())
            qCDebug(lcApi).noquote() << label + describeException(std::current_exception());
    }
}

} // namespace

QList<QPair<QString, QJsonValue>> AnalyticsEvent::fields() const
{
    QList<QPair<QString, QJsonValue>> list{{QStringLiteral("event_name"), eventName}};
    if (featureKey)
        list.append({QStringLiteral("feature_key"), *featureKey});
    if (actionKey)
        list.append({QStringLiteral("action_key"), *actionKey});
    if (!properties.isEmpty())
        list.append({QStringLiteral("properties"), properties});
    list.append({QStringLiteral("occurred_at"), occurredAt.toUTC().toString(Qt::ISODateWithMs)});
    return list;
}

QJsonObject AnalyticsEvent::toJson() const
{
    QJsonObject json;
    for (const auto &[key, value] : fields())
        json.insert(key, value);
    return json;
}

ProductAnalyticsService::ProductAnalyticsService(ApiService &api, Preferences &preferences, Clock &clock, QObject *parent)
    : QObject(parent), _api(api), _preferences(preferences), _clock(clock)
{
}

ProductAnalyticsService::~ProductAnalyticsService()
{
    stopTimers();
}

void ProductAnalyticsService::dispose()
{
    stopTimers();
    launchGuarded(endSession(), QStringLiteral("ProductAnalytics endSession"));
}

QString ProductAnalyticsService::normalizeFeature(const QString &feature)
{
    QString key = feature.toLower().trimmed();
    if (key.startsWith(u'/'))
        key.remove(0, 1);
    if (key == QLatin1String("chat"))
        return QStringLiteral("chats");
    if (key == QLatin1String("live-broadcast"))
        return QStringLiteral("live");
    if (key == QLatin1String("veko"))
        return QStringLiteral("wallet");
    return key;
}

void ProductAnalyticsService::stopTimers()
{
    _heartbeatTimer.reset();
    _flushTimer.reset();
}

QCoro::Task<> ProductAnalyticsService::startSession()
{
    if (_sessionActive)
        co_return;
    if (!_sessionUuid) {
        _sessionUuid = _preferences.getString(kSessionKey);
        if (!_sessionUuid || _sessionUuid->isEmpty())
            _sessionUuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        _preferences.setString(kSessionKey, *_sessionUuid);
    }
    QPointer<ProductAnalyticsService> self(this);
    const QString platform = QString::fromLatin1(kPlatform);
    // Built outside the co_await: GCC 12 mishandles temporaries of a co_await expression.
    QJsonObject body{{QStringLiteral("session_uuid"), *_sessionUuid},
                     {QStringLiteral("platform"), platform},
                     {QStringLiteral("device_type"), platform},
                     {QStringLiteral("os_version"), QSysInfo::prettyProductName()}};
    try {
        co_await _api.post(QStringLiteral("/analytics/session/start"), std::move(body));
    } catch (...) {
        qCDebug(lcApi).noquote() << QStringLiteral("ProductAnalytics startSession: ") + describeException(std::current_exception());
        co_return;
    }
    if (!stillAlive(self))
        co_return;
    _sessionActive = true;
    stopTimers();
    _heartbeatTimer = _clock.repeating(kHeartbeatMs, this, [this] { launchGuarded(heartbeat(), QStringLiteral("ProductAnalytics heartbeat")); });
    _flushTimer = _clock.repeating(kFlushMs, this, [this] { launchGuarded(flush(), QStringLiteral("ProductAnalytics flush")); });
}

QCoro::Task<> ProductAnalyticsService::heartbeat()
{
    if (!_sessionUuid)
        co_return;
    QJsonObject body{{QStringLiteral("session_uuid"), *_sessionUuid}};
    co_await postQuietly(_api, QStringLiteral("/analytics/session/heartbeat"), std::move(body), QString());
}

void ProductAnalyticsService::enqueue(AnalyticsEvent event)
{
    event.occurredAt = _clock.now().toUTC();
    _events.append(std::move(event));
    if (_events.size() >= kBatchSize)
        launchGuarded(flush(), QStringLiteral("ProductAnalytics flush"));
}

QCoro::Task<> ProductAnalyticsService::trackFeature(QString feature)
{
    QPointer<ProductAnalyticsService> self(this);
    if (!_sessionActive) {
        co_await startSession();
        if (!stillAlive(self))
            co_return;
    }
    const QString key = normalizeFeature(feature);
    if (key == _currentFeature)
        co_return;
    co_await closeCurrentFeature();
    if (!stillAlive(self))
        co_return;
    _currentFeature = key;
    _featureStartedAt = _clock.now().toUTC();
    enqueue(AnalyticsEvent{.eventName = QStringLiteral("screen_view"), .featureKey = key});
}

QCoro::Task<> ProductAnalyticsService::closeCurrentFeature()
{
    if (!_currentFeature || !_featureStartedAt)
        co_return;
    const qint64 seconds = _featureStartedAt->msecsTo(_clock.now()) / 1000;
    if (seconds > 0)
        enqueue(AnalyticsEvent{.eventName = QStringLiteral("screen_view"), .featureKey = _currentFeature,
                               .properties = {{QStringLiteral("duration_seconds"), seconds}, {QStringLiteral("ended"), true}}});
    _currentFeature.reset();
    _featureStartedAt.reset();
    co_await flush();
}

void ProductAnalyticsService::trackAction(const QString &actionKey, const QString &feature, const QJsonObject &properties)
{
    enqueue(AnalyticsEvent{.eventName = QStringLiteral("action"), .featureKey = normalizeFeature(feature), .actionKey = actionKey,
                           .properties = properties});
}

QCoro::Task<> ProductAnalyticsService::flush()
{
    if (_events.isEmpty() || !_sessionUuid)
        co_return;
    QPointer<ProductAnalyticsService> self(this);
    // Each flush owns the events present when it starts: none goes out in two batches.
    QList<AnalyticsEvent> batch = std::exchange(_events, {});
    QJsonObject body = eventsBody(*_sessionUuid, batch);
    try {
        co_await _api.post(QStringLiteral("/analytics/events"), std::move(body));
    } catch (...) {
        qCDebug(lcApi).noquote() << QStringLiteral("ProductAnalytics flush: ") + describeException(std::current_exception());
        if (stillAlive(self))
            _events = batch + _events;
    }
}

QCoro::Task<> ProductAnalyticsService::endSession()
{
    if (!_sessionActive || !_sessionUuid)
        co_return;
    QPointer<ProductAnalyticsService> self(this);
    co_await closeCurrentFeature();
    if (!stillAlive(self))
        co_return;
    co_await flush();
    if (!stillAlive(self))
        co_return;
    QJsonObject body{{QStringLiteral("session_uuid"), *_sessionUuid}};
    co_await postQuietly(_api, QStringLiteral("/analytics/session/end"), std::move(body), QStringLiteral("ProductAnalytics endSession: "));
    if (!stillAlive(self))
        co_return;
    _sessionActive = false;
    stopTimers();
    Q_EMIT sessionEnded();
}

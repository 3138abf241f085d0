/*
 * Fetches the feature flags, remembers the last good answer and decides whether a feature is on.
 * An answer goes from getFeatureFlags through remember to parse, and only a parsed body replaces
 * _lastKnown, which later failures fall back on. featureEnabled works on an already loaded value
 * and the configuration, without a request. refreshFeatureFlags asks the service first and then
 * waits for the reloaded cell. Both coroutines hold QPointers, since the objects they use may be
 * gone after an await.
 */
#include "core/feature_flags/feature_flag_service.h"

#include "core/api/api_service.h"
#include "core/async/launch.h"
#include "core/config/env_config.h"
#include "core/json/json_reader.h"
#include "core/logging/log_categories.h"
#include "core/session/next_emission.h"

#include <QDebug>
#include <QJsonArray>

namespace {

const QString kWorldFeed = QStringLiteral("world_feed");

// A flag key may arrive as a number; true/false are taken as their text as well.
std::optional<QString> keyText(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return Json::toString(value);
}

FeatureFlags parseList(const QJsonValue &data)
{
    if (!data.isArray())
        throw CorvessaException(QStringLiteral("Unexpected feature flags payload: \"data\" is not a list"));
    FeatureFlags flags;
    for (const QJsonValue &item : data.toArray()) {
        if (!item.isObject())
            continue;
        const QJsonObject element = item.toObject();
        const auto key = keyText(element.value(QStringLiteral("key")));
        if (!key || key->isEmpty())
            continue;
        // A missing or null "enabled" means on: [{"key": 7}, {"key": "x", "enabled": false}] gives
        // {"7": true, "x": false}. Another kind of value rejects the whole list, and a repeated
        // key keeps its last value.
        const QJsonValue enabled = element.value(QStringLiteral("enabled"));
        if (enabled.isBool())
            flags.insert(*key, enabled.toBool());
        else if (enabled.isUndefined() || enabled.isNull())
            flags.insert(*key, true);
        else
            throw CorvessaException(QStringLiteral("Unexpected feature flags payload: \"enabled\" of %1 is not a bool").arg(*key));
    }
    return flags;
}

} // namespace

std::optional<FeatureFlags> FeatureFlagService::parse(const QJsonValue &body)
{
    if (!body.isObject())
        return std::nullopt;
    const QJsonObject map = body.toObject();
    const QJsonValue data = map.value(QStringLiteral("data"));
    // A null "data" counts as absent, so {"data": null, "a": true} is read as a flat object and
    // gives {"a": true}.
    if (!data.isUndefined() && !data.isNull())
        return parseList(data);
    FeatureFlags flags;
    for (auto it = map.begin(); it != map.end(); ++it)
        if (it.value().isBool())
            flags.insert(it.key(), it.value().toBool());
    return flags;
}

QCoro::Task<FeatureFlags> FeatureFlagService::getFeatureFlags()
{
    QPointer<FeatureFlagService> self(this);
    std::exception_ptr failure;
    try {
        QList<QPair<QString, QString>> query;
        query.append({QStringLiteral("platform"), featureFlagsClientPlatform});
        const ApiResponse response = co_await _api.get(QStringLiteral("/feature-flags"), query);
        // Closed meanwhile (sign-out): the answer is still good, only not worth remembering.
        if (!stillAlive(self))
            co_return parse(response.data).value_or(FeatureFlags());
        // This runs inside the try, so a body with a bad shape also falls back to the last known
        // flags.
        co_return remember(response.data);
    } catch (...) {
        failure = std::current_exception();
    }
    qCDebug(lcConfig).noquote() << QStringLiteral("⚠️ Feature flags error (this is normal if not authenticated): ") + describeException(failure);
    if (!stillAlive(self) || !_lastKnown)
        std::rethrow_exception(failure);
    // A copy on purpose: co_return of a non-const member would move it out of the cache.
    co_return FeatureFlags(*_lastKnown);
}

FeatureFlags FeatureFlagService::remember(const QJsonValue &body)
{
    const std::optional<FeatureFlags> parsed = parse(body);
    // A non-object body leaves the cache alone, but an empty object is a valid answer and replaces
    // it with no flags.
    if (!parsed)
        return _lastKnown.value_or(FeatureFlags());
    _lastKnown = parsed;
    return *parsed;
}

bool featureFlagsClientBypassAll(const EnvConfig &env)
{
    try {
        if (!env.isLoaded())
            return false;
        for (const QString &key : {QStringLiteral("FEATURE_FLAGS_BYPASS"), QStringLiteral("CORVESSA_BYPASS_FEATURE_FLAGS")}) {
            const QString value = env.value(key).trimmed().toLower();
            if (value == QLatin1String("true") || value == QLatin1String("1"))
                return true;
        }
    } catch (const std::exception &) {
        // An unreadable configuration means "not bypassed".
    }
    return false;
}

bool featureEnabled(const EnvConfig &env, const AsyncValue<FeatureFlags> &flags, const QString &key)
{
    // Decided before looking at flags, so these stay on while the flags load or after they fail.
    if (key == kWorldFeed || featureFlagsClientBypassAll(env))
        return true;
    // A value kept beside an error or a running load does not count.
    if (flags.isLoading() || flags.hasError() || !flags.hasValue())
        return false;
    return flags.data->value(key, false);
}

QCoro::Task<FeatureFlags> refreshFeatureFlags(FeatureFlagService &service, std::function<QPointer<FutureCell<FeatureFlags>>()> reload)
{
    const QPointer<FeatureFlagService> alive(&service);
    // A failure here leaves before reload is called.
    const FeatureFlags direct = co_await service.getFeatureFlags();
    if (!alive)
        co_return direct;
    QPointer<FutureCell<FeatureFlags>> cell = reload();
    // The pointer is tested again before each look at the cell: a destroyed cell turns it null,
    // which ends the loop and selects the direct answer.
    while (cell && cell->value().isLoading())
        co_await NextEmission(static_cast<StateCellBase *>(cell.data()), &StateCellBase::changed);
    if (!cell || !cell->value().hasValue() || cell->value().hasError())
        co_return direct;
    co_return *cell->value().data;
}

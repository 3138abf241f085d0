#pragma once

#include "core/providers/state_cell.h"

#include <QJsonValue>
#include <QMap>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class ApiService;
class EnvConfig;

using FeatureFlags = QMap<QString, bool>;

// The platform the flags are asked for.
inline const QString featureFlagsClientPlatform = QStringLiteral("desktop");

// Asks the service which features are on for this platform and keeps the last good answer, so
// that a later failure still yields flags. Lives for the process (featureFlagServiceProvider).
class FeatureFlagService : public QObject {
    Q_OBJECT
public:
    explicit FeatureFlagService(ApiService &api, QObject *parent = nullptr) : QObject(parent), _api(api) {}

    // GET "/feature-flags?platform=desktop". Either {"data": [{"key", "enabled"}, …]} or a flat
    // object of key → bool (non-bool values skipped). A body that is not an object gives the
    // last known flags. On any failure: the last known flags when there are some, else the
    // failure is rethrown.
    [[nodiscard]] QCoro::Task<FeatureFlags> getFeatureFlags();

    // Forgets the last known flags (sign-out, account change).
    void clearCache() { _lastKnown.reset(); }
    [[nodiscard]] const std::optional<FeatureFlags> &lastKnownFlags() const { return _lastKnown; }

    // The flags in a body; none when the body is not an object. Throws CorvessaException on a
    // bad shape ("data" not a list, an "enabled" that is neither bool nor null).
    static std::optional<FeatureFlags> parse(const QJsonValue &body);

private:
    // The flags of a body, remembered; the last known ones for a body that is not a map.
    FeatureFlags remember(const QJsonValue &body);

    ApiService &_api;
    std::optional<FeatureFlags> _lastKnown;
};

// True when the configuration switches every flag on (FEATURE_FLAGS_BYPASS or
// CORVESSA_BYPASS_FEATURE_FLAGS is "true" or "1", any case). False when not configured.
[[nodiscard]] bool featureFlagsClientBypassAll(const EnvConfig &env);

// Whether a feature is on: "world_feed" always; everything when bypassed; otherwise the loaded
// flag (false while loading, after a failure, or when the key is absent).
[[nodiscard]] bool featureEnabled(const EnvConfig &env, const AsyncValue<FeatureFlags> &flags, const QString &key);
// The same over the program's flags (composed in src/app). Reading creates featureFlagsProvider;
// watchers connect to its changed() to hear the answer.
[[nodiscard]] bool featureEnabled(ProviderContainer &container, const QString &key);

// Asks `service` again now (a failure reaches the caller), then has `reload` start a fresh load
// of the kept flags and completes with its value, or with the direct answer if that load fails.
// `reload` may end the object that called this: nothing of it is used after the first await.
[[nodiscard]] QCoro::Task<FeatureFlags> refreshFeatureFlags(FeatureFlagService &service, std::function<QPointer<FutureCell<FeatureFlags>>()> reload);
// The same over the program's flags (composed in src/app).
[[nodiscard]] QCoro::Task<FeatureFlags> refreshFeatureFlags(ProviderContainer &container);

extern const Provider<FeatureFlagService> featureFlagServiceProvider;
extern const Provider<FutureCell<FeatureFlags>> featureFlagsProvider;

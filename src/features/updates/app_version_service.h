#pragma once

#include "core/providers/state_cell.h"

#include <QJsonObject>
#include <QString>

#include <optional>

class ApiService;

// What the service says about desktop releases.
struct AppVersionInfo {
    QString latestVersion = QStringLiteral("0.0.0");
    std::optional<QString> downloadUrl;
    std::optional<bool> updateRequired;
    std::optional<bool> updateAvailable;
    std::optional<bool> isLatest;

    // Throws when one of the three flags holds anything but a bool: a flag we cannot read must
    // not be taken for "no update".
    [[nodiscard]] static AppVersionInfo fromJson(const QJsonObject &json);
};

// The installed version next to what the service said about it.
struct AppVersionCheckResult {
    QString installedVersion;
    AppVersionInfo info;

    [[nodiscard]] bool requiresForceUpdate() const { return info.updateRequired.value_or(false); }
    [[nodiscard]] bool hasOptionalUpdate() const
    {
        return info.updateAvailable.value_or(false) && !info.updateRequired.value_or(false);
    }
};

// Asks the service which desktop version is current.
class AppVersionService {
public:
    explicit AppVersionService(ApiService &api) : _api(api) {}

    // The installed version and build number, as "1.4.0+12".
    [[nodiscard]] static QString installedVersionLabel();
    [[nodiscard]] QCoro::Task<AppVersionCheckResult> checkForUpdates();

private:
    ApiService &_api;
};

extern const Provider<AppVersionService> appVersionServiceProvider;
// One check per process, shared by the start-up check and every about dialog; its answer or
// its failure is kept.
extern const Provider<FutureCell<AppVersionCheckResult>> appVersionCheckProvider;

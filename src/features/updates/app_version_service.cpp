/*
 * Turns the service's answer about desktop releases into an AppVersionCheckResult. checkForUpdates
 * sends the installed label, unwraps the body and passes it to fromJson, which reads its flags
 * through strictFlag. An absent flag stays empty, while a malformed one throws out of the
 * coroutine to whoever awaits it.
 */
#include "features/updates/app_version_service.h"

#include "core/api/api_service.h"
#include "core/json/json_reader.h"
#include "core/providers/core_providers.h"

#include <corvessa_version.h>

namespace {

std::optional<bool> strictFlag(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isBool())
        throw CorvessaException(QStringLiteral("The version answer's \"%1\" is not true or false").arg(key));
    return value.toBool();
}

} // namespace

AppVersionInfo AppVersionInfo::fromJson(const QJsonObject &json)
{
    AppVersionInfo info;
    // When no string can be read, latestVersion keeps its default "0.0.0".
    if (const auto latest = Json::toString(json.value(QStringLiteral("latest_version"))))
        info.latestVersion = *latest;
    info.downloadUrl = Json::toString(json.value(QStringLiteral("download_url")));
    info.updateRequired = strictFlag(json, QStringLiteral("update_required"));
    info.updateAvailable = strictFlag(json, QStringLiteral("update_available"));
    info.isLatest = strictFlag(json, QStringLiteral("is_latest"));
    return info;
}

QString AppVersionService::installedVersionLabel()
{
    // The literals are joined at compile time, so both macros must expand to string literals.
    return QStringLiteral(CORVESSA_VERSION "+" CORVESSA_BUILD_NUMBER);
}

QCoro::Task<AppVersionCheckResult> AppVersionService::checkForUpdates()
{
    const QString label = installedVersionLabel();
    const ApiResponse response = co_await _api.getAppVersion(label);
    QJsonValue body = response.data;
    // The answer may be bare or wrapped in one "data" object; a "data" of another type leaves the
    // body as it is.
    if (body.isObject() && body.toObject().value(QStringLiteral("data")).isObject())
        body = body.toObject().value(QStringLiteral("data"));
    if (!body.isObject())
        throw CorvessaException(QStringLiteral("The version answer is not an object"));
    co_return AppVersionCheckResult{label, AppVersionInfo::fromJson(body.toObject())};
}

#include "services/download_path_service.h"

#include "core/async/exceptions.h"
#include "core/logging/log_categories.h"
#include "core/prefs/preferences.h"

#include <QJsonDocument>
#include <QUrl>

namespace {

const QString kDownloadPathsKey = QStringLiteral("download_paths");

// Signed links carry their credentials in the query or the user-info: neither reaches the log.
QString loggable(const QString &key)
{
    return QUrl(key).toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
}

} // namespace

std::optional<QJsonObject> DownloadPathService::stored() const
{
    const QString text = _preferences.getString(kDownloadPathsKey).value_or(QString());
    if (text.isEmpty())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw CorvessaException(error.errorString());
    if (!document.isObject())
        throw CorvessaException(QStringLiteral("not a JSON object"));
    return document.object();
}

void DownloadPathService::store(const QJsonObject &paths)
{
    _preferences.setString(kDownloadPathsKey, QString::fromUtf8(QJsonDocument(paths).toJson(QJsonDocument::Compact)));
}

QCoro::Task<std::optional<QString>> DownloadPathService::getDownloadPath(QString key) const
{
    try {
        const std::optional<QJsonObject> paths = stored();
        const QJsonValue path = paths ? paths->value(key) : QJsonValue();
        co_return path.isString() ? std::optional<QString>(path.toString()) : std::nullopt;
    } catch (const CorvessaException &e) {
        qCDebug(lcMedia).noquote() << QStringLiteral("Error parsing download paths: ") + e.message();
    }
    co_return std::nullopt;
}

QCoro::Task<> DownloadPathService::saveDownloadPath(QString key, QString path)
{
    QJsonObject paths;
    try {
        paths = stored().value_or(QJsonObject());
    } catch (const CorvessaException &e) {
        qCDebug(lcMedia).noquote() << QStringLiteral("💾 [DOWNLOAD PATH] Stored paths unreadable (%1), starting a new list").arg(e.message());
    }
    paths.insert(key, path);
    store(paths);
    qCDebug(lcMedia).noquote() << QStringLiteral("💾 [DOWNLOAD PATH] Saved path for ") + loggable(key) + QStringLiteral(": ") + path;
    co_return;
}

QCoro::Task<> DownloadPathService::removeDownloadPath(QString key)
{
    try {
        std::optional<QJsonObject> paths = stored();
        if (!paths)
            co_return;
        paths->remove(key);
        store(*paths);
        qCDebug(lcMedia).noquote() << QStringLiteral("💾 [DOWNLOAD PATH] Removed path for ") + loggable(key);
    } catch (const CorvessaException &e) {
        qCDebug(lcMedia).noquote() << QStringLiteral("Error removing download path: ") + e.message();
    }
}

/*
 * Loads and stores the settings records and words their failures. Each repository method starts an
 * API request and passes it, with its own failure prefix, to loadRecord() or storeRecord(); these
 * wait for it and rethrow whatever goes wrong as one CorvessaException. formatStorageBytes()
 * stands apart and only turns a count into text.
 */
#include "features/settings/settings_records.h"

#include "core/api/api_service.h"
#include "core/async/exceptions.h"

namespace {

// The "data" object of a settings answer; none or null is an empty record.
QJsonObject recordOf(const ApiResponse &response)
{
    // Thrown inside the try block of loadRecord(), so this message gets the caller's prefix too.
    if (!response.data.isObject())
        throw CorvessaException(QStringLiteral("Unexpected response payload"));
    const QJsonValue data = response.data.toObject().value(QStringLiteral("data"));
    if (data.isUndefined() || data.isNull())
        return {};
    if (!data.isObject())
        throw CorvessaException(QStringLiteral("Unexpected settings payload"));
    return data.toObject();
}

// Both parameters are taken by value, so the coroutine owns the request and the text while it is
// suspended.
QCoro::Task<QJsonObject> loadRecord(QCoro::Task<ApiResponse> request, QString failure)
{
    try {
        const ApiResponse response = co_await std::move(request);
        co_return recordOf(response);
    } catch (...) {
        throw CorvessaException(failure + describeException(std::current_exception()));
    }
}

QCoro::Task<> storeRecord(QCoro::Task<ApiResponse> request, QString failure)
{
    try {
        // The answer's body is ignored; a request that does not throw counts as stored.
        co_await std::move(request);
    } catch (...) {
        throw CorvessaException(failure + describeException(std::current_exception()));
    }
}

} // namespace

QCoro::Task<QJsonObject> PrivacyRepository::getPrivacySettings()
{
    return loadRecord(_api.getPrivacySettings(), QStringLiteral("Failed to load privacy settings: "));
}

QCoro::Task<> PrivacyRepository::updatePrivacySettings(QJsonObject settings)
{
    return storeRecord(_api.updatePrivacySettings(settings), QStringLiteral("Failed to update privacy settings: "));
}

QCoro::Task<QJsonObject> MediaAutoDownloadRepository::getSettings()
{
    return loadRecord(_api.getMediaAutoDownloadSettings(), QStringLiteral("Failed to load settings: "));
}

QCoro::Task<> MediaAutoDownloadRepository::updateSettings(QJsonObject settings)
{
    return storeRecord(_api.updateMediaAutoDownloadSettings(settings), QStringLiteral("Failed to update settings: "));
}

QCoro::Task<QJsonObject> StorageRepository::getStorageUsage()
{
    return loadRecord(_api.getStorageUsage(), QStringLiteral("Failed to load storage usage: "));
}

QString formatStorageBytes(qint64 bytes)
{
    // Without this case zero would read "0.00 B".
    if (bytes == 0)
        return QStringLiteral("0 B");
    static const char *const units[] = {"B", "KB", "MB", "GB", "TB"};
    int unit = 0;
    double value = double(bytes);
    // Stops at index 4, "TB", the last unit. 1536 is divided once to 1.5 and gives "1.50 KB"; 1023
    // is not divided and gives "1023.00 B".
    while (unit < 4 && value / 1024.0 >= 1.0) {
        value /= 1024.0;
        ++unit;
    }
    return QString::number(value, 'f', 2) + u' ' + QString::fromLatin1(units[unit]);
}

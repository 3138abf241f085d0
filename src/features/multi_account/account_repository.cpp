/*
 * Reads account entries from the service's JSON and lists, switches and removes the accounts
 * linked to this device. Each request first obtains the device id, creating it if needed, and then
 * calls the API with it. Only a switch stores a result: the token first, then the account id.
 */
#include "features/multi_account/account_repository.h"

#include "core/api/api_service.h"
#include "core/async/clock.h"
#include "core/prefs/preferences.h"
#include "core/providers/core_providers.h"
#include "core/session/device_identity.h"
#include "core/session/session_keys.h"

#include <QJsonArray>

std::optional<qint64> AccountEntry::idOf(const QJsonObject &entry)
{
    QJsonValue id = entry.value(QStringLiteral("account_id"));
    // Only a missing or null "account_id" falls back to "id"; one of another type, such as a
    // string, gives no id at all.
    if (id.isUndefined() || id.isNull())
        id = entry.value(QStringLiteral("id"));
    if (!id.isDouble())
        return std::nullopt;
    return static_cast<qint64>(id.toDouble());
}

bool AccountEntry::hasValidId(const QJsonObject &entry)
{
    const auto id = idOf(entry);
    return id && *id != 0;
}

QString AccountEntry::displayName(const QJsonObject &entry)
{
    const QJsonObject user = entry.value(QStringLiteral("user")).toObject();
    // Tried in this order; an empty name is passed over for the phone. Without a "user" object
    // both lookups miss.
    for (const char *key : {"name", "phone"}) {
        const QJsonValue value = user.value(QLatin1String(key));
        if (value.isString() && !value.toString().isEmpty())
            return value.toString();
    }
    return QStringLiteral("Account");
}

QString AccountEntry::avatarUrl(const QJsonObject &entry)
{
    return entry.value(QStringLiteral("user")).toObject().value(QStringLiteral("avatar_url")).toString();
}

std::optional<QString> AccountEntry::label(const QJsonObject &entry)
{
    const QJsonValue value = entry.value(QStringLiteral("account_label"));
    // An empty string is still a label; only a value that isn't a string gives none.
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

QCoro::Task<QList<QJsonObject>> AccountRepository::getAccounts()
{
    const QString deviceId = co_await getOrCreateDeviceId(_prefs, _clock);
    const ApiResponse response = co_await _api.getAccounts(deviceId);
    const QJsonValue data = response.data.toObject().value(QStringLiteral("data"));
    QList<QJsonObject> accounts;
    // A body that isn't an object, or has no "data" or a null one, means no accounts; "data" of
    // another type is an error.
    if (!response.data.isObject() || data.isUndefined() || data.isNull())
        co_return accounts;
    if (!data.isArray())
        throw CorvessaException(QStringLiteral("The account list is not a list"));
    for (const QJsonValue &entry : data.toArray()) {
        // One bad entry rejects the whole answer, so callers never get a partial list.
        if (!entry.isObject())
            throw CorvessaException(QStringLiteral("An account entry is not an object"));
        accounts << entry.toObject();
    }
    co_return accounts;
}

QCoro::Task<> AccountRepository::switchAccount(qint64 accountId)
{
    const QString deviceId = co_await getOrCreateDeviceId(_prefs, _clock);
    const ApiResponse response = co_await _api.switchAccount(accountId, deviceId);
    const QJsonValue token = response.data.toObject().value(QStringLiteral("token"));
    // Checked before anything is written, so a refused switch keeps the old token and id.
    if (!token.isString() || token.toString().isEmpty())
        throw CorvessaException(QStringLiteral("No token received from switch account response"));
    // If saving the token throws, the id isn't written and still names the previous account.
    co_await _api.saveToken(token.toString());
    _prefs.setInt(SessionKeys::currentAccountId, accountId);
}

QCoro::Task<> AccountRepository::removeAccount(qint64 accountId)
{
    const QString deviceId = co_await getOrCreateDeviceId(_prefs, _clock);
    // The answer isn't examined; a failure reaches the caller as an exception.
    co_await _api.removeAccount(accountId, deviceId);
}

/*
 * Creates two identifiers on first use and returns the stored ones afterwards. The device id is
 * built from the machine's name and kept in the preferences, while the installation id is random
 * and kept in the secure store. Only the latter needs a lock, because its read and write suspend.
 */
#include "core/session/device_identity.h"

#include "core/async/async_mutex.h"
#include "core/async/clock.h"
#include "core/prefs/preferences.h"
#include "core/secure/secure_store.h"
#include "core/session/session_keys.h"

#include <QSysInfo>
#include <QUuid>

namespace {

QString machineName(const Clock &clock)
{
    for (const char *variable : {"COMPUTERNAME", "HOSTNAME"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty())
            return value;
    }
    // Linux shells rarely export HOSTNAME to programs, so ask the system before giving up.
    const QString host = QSysInfo::machineHostName();
    if (!host.isEmpty())
        return host;
    return QStringLiteral("desktop_") + QString::number(clock.nowMs());
}

} // namespace

QCoro::Task<QString> getOrCreateDeviceId(Preferences &prefs, const Clock &clock)
{
    if (const auto stored = prefs.getString(SessionKeys::deviceId))
        co_return *stored;
    const QString id = QStringLiteral("desktop_") + machineName(clock);
    // Storing the name-based id keeps it stable when the machine is renamed later.
    prefs.setString(SessionKeys::deviceId, id);
    co_return id;
}

QCoro::Task<QString> getOrCreateInstallationId(SecureStore &store)
{
    // Two callers at start must not each write a different UUID.
    static AsyncMutex creating;
    // Taken before the read: a second caller waits here, then finds the UUID the first one wrote.
    co_await creating.lock();
    AsyncMutex::Guard guard(creating);
    const auto stored = co_await store.read(SessionKeys::installationId);
    if (stored && !stored->trimmed().isEmpty())
        co_return stored->trimmed();
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    // Awaited before returning, so a failed write throws instead of handing out an unsaved id.
    co_await store.write(SessionKeys::installationId, id);
    co_return id;
}

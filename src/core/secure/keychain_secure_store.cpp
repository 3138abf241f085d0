#include "core/secure/keychain_secure_store.h"

#include "core/async/exceptions.h"
#include "core/logging/log_categories.h"
#include "core/secure/file_secure_store.h"

#include <QCoroSignal>
#include <QDebug>
#include <QStandardPaths>
#include <qt6keychain/keychain.h>

namespace {

// Errors that mean "no usable Secret Service here" rather than a failure of one request.
bool isBackendMissing(QKeychain::Error error)
{
    return error == QKeychain::NoBackendAvailable || error == QKeychain::OtherError || error == QKeychain::NotImplemented;
}

// Runs a started job to its end; the job deletes itself afterwards.
QCoro::Task<> finish(QKeychain::Job *job)
{
    job->setAutoDelete(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
}

} // namespace

KeychainSecureStore::KeychainSecureStore(QString serviceName, std::unique_ptr<SecureStore> fallback)
    : _serviceName(std::move(serviceName)), _fallback(std::move(fallback))
{
}

void KeychainSecureStore::switchToFallback(const QString &reason)
{
    _usingFallback = true;
    qCDebug(lcAuth).noquote() << QStringLiteral("🔐 No Secret Service available (%1); secrets are kept in a private file instead").arg(reason);
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key)
{
    co_await _mutex.lock();
    AsyncMutex::Guard guard(_mutex);
    if (!_usingFallback) {
        std::unique_ptr<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(_serviceName));
        job->setKey(key);
        co_await finish(job.get());
        if (job->error() == QKeychain::NoError)
            co_return job->textData();
        if (job->error() == QKeychain::EntryNotFound)
            co_return std::nullopt;
        if (!isBackendMissing(job->error()))
            throw SecureStoreException(QStringLiteral("Secure store read failed: ") + job->errorString());
        switchToFallback(job->errorString());
    }
    co_return co_await _fallback->read(key);
}

QCoro::Task<> KeychainSecureStore::write(QString key, QString value)
{
    co_await _mutex.lock();
    AsyncMutex::Guard guard(_mutex);
    if (!_usingFallback) {
        std::unique_ptr<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(_serviceName));
        job->setKey(key);
        job->setTextData(value);
        co_await finish(job.get());
        if (job->error() == QKeychain::NoError)
            co_return;
        if (!isBackendMissing(job->error()))
            throw SecureStoreException(QStringLiteral("Secure store write failed: ") + job->errorString());
        switchToFallback(job->errorString());
    }
    co_await _fallback->write(key, value);
}

QCoro::Task<> KeychainSecureStore::remove(QString key)
{
    co_await _mutex.lock();
    AsyncMutex::Guard guard(_mutex);
    if (!_usingFallback) {
        std::unique_ptr<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(_serviceName));
        job->setKey(key);
        co_await finish(job.get());
        if (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound)
            co_return;
        if (!isBackendMissing(job->error()))
            throw SecureStoreException(QStringLiteral("Secure store delete failed: ") + job->errorString());
        switchToFallback(job->errorString());
    }
    co_await _fallback->remove(key);
}

const Provider<SecureStore> secureStoreProvider("secureStoreProvider", [](ProviderContainer &) -> std::unique_ptr<SecureStore> {
    return std::make_unique<KeychainSecureStore>(
        QStringLiteral("corvessa-desktop"),
        std::make_unique<FileSecureStore>(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/private/secrets.json")));
});

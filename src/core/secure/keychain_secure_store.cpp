#include "core/secure/keychain_secure_store.h"

#include "core/async/exceptions.h"
#include "core/logging/log_categories.h"
#include "core/secure/file_secure_store.h"

#include <QCoroSignal>
#include <QDebug>
#include <QStandardPaths>
#include <qt6keychain/keychain.h>

namespace {

// Errors that make the Secret Service unusable for this start rather than failing one request:
// no service at all, or a keyring prompt that was refused or dismissed.
bool isUnavailable(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::OtherError:
    case QKeychain::NotImplemented:
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return true;
    default:
        return false;
    }
}

// How one keyring request ended: answered (the finished job), or the Secret Service is unusable
// for this start (why).
template<typename Job>
struct KeyringAnswer {
    std::unique_ptr<Job> job;
    QString unavailable;
};

template<typename Job>
QCoro::Task<KeyringAnswer<Job>> ask(std::unique_ptr<Job> job, std::chrono::milliseconds timeout)
{
    job->setAutoDelete(false);
    job->start();
    const auto finished = co_await qCoro(static_cast<QKeychain::Job *>(job.get()), &QKeychain::Job::finished, timeout);
    if (!finished) {
        // The keyring library still holds the job and calls it whenever the service answers:
        // it deletes itself then.
        job.release()->setAutoDelete(true);
        co_return KeyringAnswer<Job>{nullptr, QStringLiteral("no answer within %1 ms").arg(timeout.count())};
    }
    if (isUnavailable(job->error()))
        co_return KeyringAnswer<Job>{nullptr, job->errorString()};
    co_return KeyringAnswer<Job>{std::move(job), QString()};
}

} // namespace

KeychainSecureStore::KeychainSecureStore(QString serviceName, std::unique_ptr<SecureStore> fallback, SecretLocationRecord location,
                                         std::chrono::milliseconds answerTimeout)
    : _serviceName(std::move(serviceName)), _fallback(std::move(fallback)), _location(std::move(location)), _place(_location.load()),
      _answerTimeout(answerTimeout), _usingFallback(_place == Place::PrivateFile)
{
}

void KeychainSecureStore::holdRequests()
{
    if (!_held)
        _held = _mutex.tryLock();
}

void KeychainSecureStore::releaseRequests()
{
    if (std::exchange(_held, false))
        _mutex.unlock();
}

void KeychainSecureStore::remember(Place place)
{
    _place = place;
    _location.save(place);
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
    if (_place == Place::Unknown)
        co_return std::nullopt; // nothing was ever stored here
    if (!_usingFallback) {
        auto job = std::make_unique<QKeychain::ReadPasswordJob>(_serviceName);
        job->setKey(key);
        const auto answer = co_await ask(std::move(job), _answerTimeout);
        if (answer.job) {
            if (answer.job->error() == QKeychain::NoError) {
                remember(Place::SecretService);
                co_return answer.job->textData();
            }
            if (answer.job->error() == QKeychain::EntryNotFound)
                co_return std::nullopt;
            throw SecureStoreException(QStringLiteral("Secure store read failed: ") + answer.job->errorString());
        }
        switchToFallback(answer.unavailable);
    }
    co_return co_await _fallback->read(key);
}

QCoro::Task<> KeychainSecureStore::write(QString key, QString value)
{
    co_await _mutex.lock();
    AsyncMutex::Guard guard(_mutex);
    if (!_usingFallback) {
        auto job = std::make_unique<QKeychain::WritePasswordJob>(_serviceName);
        job->setKey(key);
        job->setTextData(value);
        const auto answer = co_await ask(std::move(job), _answerTimeout);
        if (answer.job) {
            if (answer.job->error() != QKeychain::NoError)
                throw SecureStoreException(QStringLiteral("Secure store write failed: ") + answer.job->errorString());
            remember(Place::SecretService);
            co_return;
        }
        switchToFallback(answer.unavailable);
    }
    co_await _fallback->write(key, value);
    remember(Place::PrivateFile);
}

QCoro::Task<> KeychainSecureStore::remove(QString key)
{
    co_await _mutex.lock();
    AsyncMutex::Guard guard(_mutex);
    if (!_usingFallback) {
        auto job = std::make_unique<QKeychain::DeletePasswordJob>(_serviceName);
        job->setKey(key);
        const auto answer = co_await ask(std::move(job), _answerTimeout);
        if (answer.job) {
            if (answer.job->error() != QKeychain::NoError && answer.job->error() != QKeychain::EntryNotFound)
                throw SecureStoreException(QStringLiteral("Secure store delete failed: ") + answer.job->errorString());
            co_return;
        }
        switchToFallback(answer.unavailable);
    }
    co_await _fallback->remove(key);
}

const Provider<SecureStore> secureStoreProvider("secureStoreProvider", [](ProviderContainer &) -> std::unique_ptr<SecureStore> {
    const QString privateDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/private/");
    return std::make_unique<KeychainSecureStore>(QStringLiteral("corvessa-desktop"),
                                                 std::make_unique<FileSecureStore>(privateDir + QStringLiteral("secrets.json")),
                                                 SecretLocationRecord(privateDir + QStringLiteral("secrets-location")));
});

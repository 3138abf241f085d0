/*
 * Stores secrets through the keychain module and moves to a private file once the Secret Service
 * proves unavailable. Each request takes the mutex, asks the service unless the fallback is in
 * use, and repeats itself against the file if the answer is unavailable. Other failures are thrown
 * and do not cause a switch. The remembered place decides where the next start looks, and changes
 * only when a secret was read from the service or written somewhere.
 */
#include "core/secure/keychain_secure_store.h"

#include "core/async/exceptions.h"
#include "core/logging/log_categories.h"
#include "core/secure/file_secure_store.h"
#include "modules/keychain/keychain_module.h"
#include "platform/modules/program_module.h"

#include <QCoroFuture>
#include <QDebug>
#include <QPromise>
#include <QStandardPaths>

namespace {

using Outcome = KeychainAnswer::Outcome;
using Request = KeychainModule::Request;

ProgramModuleInterface<KeychainModule> &keychainModule()
{
    static ProgramModuleInterface<KeychainModule> module(QStringLiteral("corvessa_keychain"), "corvessa_keychain_module");
    return module;
}

// One request to the Secret Service through the keychain module. Without the module there is no
// Secret Service to ask: that start keeps its secrets in the private file, as on a desktop
// without a keyring.
QCoro::Task<KeychainAnswer> ask(Request request, QString service, QString key, QString value, std::chrono::milliseconds timeout)
{
    KeychainModule *keychain = keychainModule().get();
    if (!keychain)
        co_return KeychainAnswer{Outcome::unavailable, QStringLiteral("the keychain module could not be loaded from ") + keychainModule().where()};
    // The module answers exactly once, so the future always holds a result.
    const auto promise = std::make_shared<QPromise<KeychainAnswer>>();
    promise->start();
    const QFuture<KeychainAnswer> answered = promise->future();
    // The callback shares ownership of the promise, so it can still answer if the waiting
    // coroutine has been destroyed.
    keychain->ask(request, service, key, value, timeout, [promise](const KeychainAnswer &answer) {
        promise->addResult(answer);
        promise->finish();
    });
    co_return co_await answered;
}

} // namespace

// The initialisers build on each other: _place is loaded from _location, and _usingFallback
// follows from _place, so the members must stay declared in that order. A record naming the
// private file means the service is not asked at all.
KeychainSecureStore::KeychainSecureStore(QString serviceName, std::unique_ptr<SecureStore> fallback, SecretLocationRecord location,
                                         std::chrono::milliseconds answerTimeout)
    : _serviceName(std::move(serviceName)), _fallback(std::move(fallback)), _location(std::move(location)), _place(_location.load()),
      _answerTimeout(answerTimeout), _usingFallback(_place == Place::PrivateFile)
{
}

// Holds requests by taking the mutex they all lock first. If a request already has it, tryLock()
// fails, _held stays false and nothing is held back.
void KeychainSecureStore::holdRequests()
{
    if (!_held)
        _held = _mutex.tryLock();
}

void KeychainSecureStore::releaseRequests()
{
    // Unlocks only a lock taken by holdRequests(), so an extra call cannot release one that
    // belongs to a running request.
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
    // Nothing resets this flag. The remembered place is left as it was, so unless a write then
    // goes to the file, the next start tries the Secret Service again.
    _usingFallback = true;
    qCDebug(lcAuth).noquote() << QStringLiteral("🔐 No Secret Service available (%1); secrets are kept in a private file instead").arg(reason);
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key)
{
    // The lock is kept while waiting for the answer, so requests run one at a time and the next
    // one already sees a switch to the fallback.
    co_await _mutex.lock();
    AsyncMutex::Guard guard(_mutex);
    if (_place == Place::Unknown)
        co_return std::nullopt; // nothing was ever stored here
    if (!_usingFallback) {
        const KeychainAnswer answer = co_await ask(Request::read, _serviceName, key, QString(), _answerTimeout);
        switch (answer.outcome) {
        case Outcome::done:
            remember(Place::SecretService);
            co_return answer.text;
        // The service did answer, so the file is not searched.
        case Outcome::notFound:
            co_return std::nullopt;
        case Outcome::failed:
            throw SecureStoreException(QStringLiteral("Secure store read failed: ") + answer.text);
        // The only outcome that leaves the switch and goes on to the file, so the caller still
        // gets an answer to this same read.
        case Outcome::unavailable:
            switchToFallback(answer.text);
            break;
        }
    }
    co_return co_await _fallback->read(key);
}

QCoro::Task<> KeychainSecureStore::write(QString key, QString value)
{
    co_await _mutex.lock();
    AsyncMutex::Guard guard(_mutex);
    // Unlike a read, a write does not stop at an unknown place: the first successful one settles
    // it. If the service times out, for example, the secret goes to the file and PrivateFile is
    // recorded.
    if (!_usingFallback) {
        const KeychainAnswer answer = co_await ask(Request::write, _serviceName, key, value, _answerTimeout);
        if (answer.outcome != Outcome::unavailable) {
            if (answer.outcome != Outcome::done)
                throw SecureStoreException(QStringLiteral("Secure store write failed: ") + answer.text);
            remember(Place::SecretService);
            co_return;
        }
        switchToFallback(answer.text);
    }
    co_await _fallback->write(key, value);
    // Recorded only after the file write succeeded; if that throws, the old record stands.
    remember(Place::PrivateFile);
}

QCoro::Task<> KeychainSecureStore::remove(QString key)
{
    co_await _mutex.lock();
    AsyncMutex::Guard guard(_mutex);
    if (!_usingFallback) {
        const KeychainAnswer answer = co_await ask(Request::remove, _serviceName, key, QString(), _answerTimeout);
        if (answer.outcome != Outcome::unavailable) {
            // Not found counts as success here, since the secret is already gone; a write treats
            // it as an error.
            if (answer.outcome == Outcome::failed)
                throw SecureStoreException(QStringLiteral("Secure store delete failed: ") + answer.text);
            co_return;
        }
        switchToFallback(answer.text);
    }
    // The place is not recorded, because a removal stores nothing.
    co_await _fallback->remove(key);
}

const Provider<SecureStore> secureStoreProvider("secureStoreProvider", [](ProviderContainer &) -> std::unique_ptr<SecureStore> {
    const QString privateDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/private/");
    // The record sits beside the secrets file, in the directory that a save of the secrets
    // restricts to its owner. The timeout is left at its default of 3000 ms.
    return std::make_unique<KeychainSecureStore>(QStringLiteral("corvessa-desktop"),
                                                 std::make_unique<FileSecureStore>(privateDir + QStringLiteral("secrets.json")),
                                                 SecretLocationRecord(privateDir + QStringLiteral("secrets-location")));
});

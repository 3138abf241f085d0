#include "data/chats/hidden/secret_code_hash.h"

#include "core/async/exceptions.h"
#include "modules/sodium/sodium_module.h"
#include "platform/modules/program_module.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <memory>

namespace {

// Earlier versions hashed this text in front of every code; kept only to read their values.
constexpr char kLegacyPrefix[] = "tolmerin-quasko-r7:";

// The hashing library, loaded and started by the first code set or checked, on a worker thread.
SodiumModule &startedSodium()
{
    static ProgramModuleInterface<SodiumModule> module(QStringLiteral("corvessa_sodium"), "corvessa_sodium_module");
    SodiumModule *sodium = module.get();
    if (!sodium)
        throw CorvessaException(QStringLiteral("The hashing library could not be loaded from ") + module.where());
    if (!sodium->start())
        throw CorvessaException(QStringLiteral("The hashing library could not start"));
    return *sodium;
}

// Starts `work` on the shared worker pool; the future completes with its result. Awaited as a
// local: GCC 12 destroys temporaries of a co_await expression twice.
template <typename T, typename Work>
QFuture<T> onWorker(Work work)
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        try {
            promise->addResult(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

} // namespace

QCoro::Task<QString> SecretCodeHash::hash(QString code)
{
    QFuture<QString> hashed = onWorker<QString>([code]() {
        std::optional<QString> hash = startedSodium().hashCode(code);
        if (!hash)
            throw CorvessaException(QStringLiteral("Not enough memory to protect the secret code"));
        return *std::move(hash);
    });
    co_return co_await hashed;
}

QCoro::Task<bool> SecretCodeHash::verify(QString stored, QString code)
{
    if (!isArgon2id(stored))
        co_return false;
    QFuture<bool> checked = onWorker<bool>([stored, code]() { return startedSodium().verifyCode(stored, code); });
    co_return co_await checked;
}

bool SecretCodeHash::isArgon2id(const QString &stored)
{
    return stored.startsWith(QStringLiteral("$argon2id$")) && stored.size() < SodiumModule::kArgon2idTextLimit;
}

QString SecretCodeHash::legacyFnv(const QString &code)
{
    quint64 value = 14695981039346656037ULL;
    for (const char byte : QByteArray(kLegacyPrefix) + code.toUtf8()) {
        value ^= static_cast<quint8>(byte);
        value *= 1099511628211ULL;
    }
    const auto asSigned = static_cast<qint64>(value);
    if (asSigned >= 0)
        return QString::number(asSigned, 16);
    // The magnitude of the most negative value does not fit a signed number; unsigned negation does.
    return u'-' + QString::number(0 - value, 16);
}

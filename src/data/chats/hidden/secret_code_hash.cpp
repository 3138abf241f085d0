#include "data/chats/hidden/secret_code_hash.h"

#include "core/async/exceptions.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <sodium.h>

#include <memory>

namespace {

// Earlier versions hashed this text in front of every code; kept only to read their values.
constexpr char kLegacyPrefix[] = "tolmerin-quasko-r7:";

void ensureSodium()
{
    static const int ready = sodium_init();
    if (ready < 0)
        throw CorvessaException(QStringLiteral("The hashing library could not start"));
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

// Wipes the bytes of a code once the library is done with them.
struct WipedBytes {
    QByteArray bytes;
    ~WipedBytes() { sodium_memzero(bytes.data(), static_cast<size_t>(bytes.size())); }
};

} // namespace

QCoro::Task<QString> SecretCodeHash::hash(QString code)
{
    ensureSodium();
    QFuture<QString> hashed = onWorker<QString>([code]() {
        const WipedBytes utf8{code.toUtf8()};
        char out[crypto_pwhash_STRBYTES];
        if (crypto_pwhash_str(out, utf8.bytes.constData(), static_cast<unsigned long long>(utf8.bytes.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE)
            != 0)
            throw CorvessaException(QStringLiteral("Not enough memory to protect the secret code"));
        return QString::fromLatin1(out);
    });
    co_return co_await hashed;
}

QCoro::Task<bool> SecretCodeHash::verify(QString stored, QString code)
{
    if (!isArgon2id(stored))
        co_return false;
    ensureSodium();
    QFuture<bool> checked = onWorker<bool>([stored, code]() {
        const QByteArray hashText = stored.toLatin1();
        const WipedBytes utf8{code.toUtf8()};
        return crypto_pwhash_str_verify(hashText.constData(), utf8.bytes.constData(), static_cast<unsigned long long>(utf8.bytes.size())) == 0;
    });
    co_return co_await checked;
}

bool SecretCodeHash::isArgon2id(const QString &stored)
{
    return stored.startsWith(QStringLiteral("$argon2id$")) && stored.size() < crypto_pwhash_STRBYTES;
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

/*
 * Turns each read, write or delete request into a QtKeychain job and reports its result as a
 * KeychainAnswer through a callback. The job's finished signal races a timer; both share one
 * callback that empties itself on first use, so whichever comes second does nothing.
 */
#include "modules/keychain/keychain_module.h"

#include <QTimer>
#include <qt6keychain/keychain.h>

#include <memory>
#include <utility>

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

// `reader` is null for writes and deletes, so their success carries an empty text; errors carry
// the job's own message.
KeychainAnswer answerOf(const QKeychain::Job &job, const QKeychain::ReadPasswordJob *reader)
{
    switch (job.error()) {
    case QKeychain::NoError:
        return {KeychainAnswer::Outcome::done, reader ? reader->textData() : QString()};
    case QKeychain::EntryNotFound:
        return {KeychainAnswer::Outcome::notFound, QString()};
    default:
        return {isUnavailable(job.error()) ? KeychainAnswer::Outcome::unavailable : KeychainAnswer::Outcome::failed, job.errorString()};
    }
}

class QtKeychainModule final : public KeychainModule {
public:
    void ask(Request request, const QString &service, const QString &key, const QString &value, std::chrono::milliseconds timeout,
             std::function<void(const KeychainAnswer &)> answered) override
    {
        QKeychain::Job *job = nullptr;
        // Kept beside `job` because only the read job's own type can hand out the text.
        QKeychain::ReadPasswordJob *reader = nullptr;
        switch (request) {
        case Request::read:
            job = reader = new QKeychain::ReadPasswordJob(service);
            break;
        case Request::write: {
            auto *writer = new QKeychain::WritePasswordJob(service);
            writer->setTextData(value);
            job = writer;
            break;
        }
        case Request::remove:
            job = new QKeychain::DeletePasswordJob(service);
            break;
        }
        job->setKey(key);
        // The keyring library holds the job until the service answers, however late, and it
        // deletes itself then; its time-out goes with it.
        job->setAutoDelete(true);
        // Shared, because both handlers below hold a copy of `answerOnce`: emptying the function
        // through one empties it for the other.
        auto pending = std::make_shared<std::function<void(const KeychainAnswer &)>>(std::move(answered));
        const auto answerOnce = [pending](const KeychainAnswer &answer) {
            if (*pending)
                std::exchange(*pending, nullptr)(answer);
        };
        QObject::connect(job, &QKeychain::Job::finished, job, [answerOnce, reader](QKeychain::Job *finished) { answerOnce(answerOf(*finished, reader)); });
        // With the job as context, the timer's handler is dropped once the job is deleted. Timing
        // out does not cancel the job, so a write reported as unavailable may still be stored
        // later.
        QTimer::singleShot(timeout, job, [answerOnce, timeout] {
            answerOnce({KeychainAnswer::Outcome::unavailable, QStringLiteral("no answer within %1 ms").arg(timeout.count())});
        });
        // Started last, so that both handlers are in place before an answer can come.
        job->start();
    }
};

} // namespace

extern "C" Q_DECL_EXPORT KeychainModule *corvessa_keychain_module()
{
    static QtKeychainModule module;
    return &module;
}

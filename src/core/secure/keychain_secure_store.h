#pragma once

#include "core/async/async_mutex.h"
#include "core/secure/secret_location_record.h"
#include "core/secure/secure_store.h"

#include <chrono>

// Secrets in the Secret Service (QtKeychain over D-Bus, in the keychain module loaded with the
// first request), or in `fallback`, a private file. Where the secrets went is remembered
// (`location`) and read first at the next start, so a secret written to the file is found there
// even when a keyring turns up later. A Secret Service that is missing, refuses, or does not
// answer within `answerTimeout` (a locked keyring waiting on its unlock prompt), like a keychain
// module that cannot be loaded, is unavailable for the rest of the process: the store switches
// to the file and writes one log line saying so. Sign-in never waits on a keyring prompt. An
// installation with no record has never stored a secret: its reads answer none without asking
// the Secret Service, and mayHoldSecrets() says so.
class KeychainSecureStore final : public SecureStore {
public:
    static constexpr std::chrono::milliseconds kDefaultAnswerTimeout{3000};

    KeychainSecureStore(QString serviceName, std::unique_ptr<SecureStore> fallback, SecretLocationRecord location,
                        std::chrono::milliseconds answerTimeout = kDefaultAnswerTimeout);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
    [[nodiscard]] bool mayHoldSecrets() const override { return _place != Place::Unknown; }

    // Requests made from now on wait, in order, until releaseRequests(): the program holds them
    // until its window's first frame, which the Secret Service's client library, its bus
    // connection and its threads would otherwise delay.
    void holdRequests();
    void releaseRequests();

    [[nodiscard]] bool usingFallback() const { return _usingFallback; }

private:
    using Place = SecretLocationRecord::Place;

    void switchToFallback(const QString &reason);
    void remember(Place place);

    QString _serviceName;
    std::unique_ptr<SecureStore> _fallback;
    SecretLocationRecord _location;
    Place _place;
    std::chrono::milliseconds _answerTimeout;
    bool _usingFallback = false;
    bool _held = false;
    AsyncMutex _mutex;
};

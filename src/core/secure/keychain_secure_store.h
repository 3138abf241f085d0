#pragma once

#include "core/async/async_mutex.h"
#include "core/secure/secure_store.h"

// Secrets in the Secret Service (QtKeychain over D-Bus). When the service is missing or
// unusable the store switches, once and for the rest of the process, to `fallback` and writes
// one log line saying so.
class KeychainSecureStore final : public SecureStore {
public:
    KeychainSecureStore(QString serviceName, std::unique_ptr<SecureStore> fallback);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    [[nodiscard]] bool usingFallback() const { return _usingFallback; }

private:
    void switchToFallback(const QString &reason);

    QString _serviceName;
    std::unique_ptr<SecureStore> _fallback;
    bool _usingFallback = false;
    AsyncMutex _mutex;
};

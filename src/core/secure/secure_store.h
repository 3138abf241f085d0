#pragma once

#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

// The operating system's store for secrets (the bearer token, the installation id). Reads and
// writes are asynchronous and run one at a time in call order. read() gives none for a key that
// was never written; a real backend failure is a SecureStoreException. Values are never logged.
class SecureStore {
public:
    virtual ~SecureStore() = default;
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    [[nodiscard]] virtual QCoro::Task<> write(QString key, QString value) = 0;
    [[nodiscard]] virtual QCoro::Task<> remove(QString key) = 0;
    // False only when nothing was ever stored here, told without asking the backend (a fresh
    // installation: no read can find anything).
    [[nodiscard]] virtual bool mayHoldSecrets() const { return true; }
};

// The program's store: the Secret Service, falling back to a private file.
extern const Provider<SecureStore> secureStoreProvider;

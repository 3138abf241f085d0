#pragma once

#include "core/secure/secure_store.h"

#include <QHash>

// A secure store that keeps secrets in memory only; for tests and for runs with no backend at all.
class InMemorySecureStore final : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        const auto it = _values.constFind(key);
        co_return it == _values.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        _values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override
    {
        _values.remove(key);
        co_return;
    }
    [[nodiscard]] bool mayHoldSecrets() const override { return !_values.isEmpty(); }
    [[nodiscard]] const QHash<QString, QString> &values() const { return _values; }

private:
    QHash<QString, QString> _values;
};

#pragma once

#include "core/secure/secure_store.h"

#include <QJsonObject>

// Secrets in a JSON file that only the user can read (mode 0600) in the program's private data
// directory. Used when no Secret Service answers on the session bus.
class FileSecureStore final : public SecureStore {
public:
    explicit FileSecureStore(QString filePath);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    [[nodiscard]] const QString &filePath() const { return _filePath; }

private:
    QJsonObject load() const;
    void save(const QJsonObject &values) const;

    QString _filePath;
};

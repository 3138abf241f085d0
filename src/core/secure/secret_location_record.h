#pragma once

#include <QString>

// Where this installation keeps its secrets, remembered from one start to the next in a small
// file beside the private secrets file, so a start reads from the place the last one wrote to.
class SecretLocationRecord {
public:
    enum class Place { Unknown, SecretService, PrivateFile };

    explicit SecretLocationRecord(QString filePath);

    [[nodiscard]] Place load() const;
    // Best effort: a record that cannot be written only costs the next start a keyring attempt.
    void save(Place place) const;

private:
    QString _filePath;
};

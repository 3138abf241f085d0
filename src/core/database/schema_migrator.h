#pragma once

#include <QSqlDatabase>

#include <optional>

// Brings an opened file to the current schema. Runs inside the opening's transaction; every
// failure is a StorageException and leaves the caller to roll back.
class SchemaMigrator {
public:
    explicit SchemaMigrator(QSqlDatabase db) : _db(std::move(db)) {}

    // Reads the stored version; none for 0 (a new file).
    [[nodiscard]] std::optional<int> storedVersion();
    // Creation, upgrade steps and the repair for a file of `before`, then user_version = Schema::kVersion.
    // Throws for a file newer than the code.
    void run(std::optional<int> before);

    void createAllTables();
    void upgrade(int from);
    // Rebuilds table messages when it lacks its key column client_uuid; creates it when missing.
    void ensureMessagesTableHasClientUuid();
    void recreateMessagesTable();
    // Adds the missing indexes of the hot reads. They only make reads faster: one that cannot be
    // made (a file whose table lacks the column) leaves the file usable, so it fails nothing.
    void createIndexes();

private:
    void execute(const QString &sql);

    QSqlDatabase _db;
};

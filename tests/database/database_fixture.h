#pragma once

#include "core/async/exceptions.h"
#include "core/database/app_database.h"
#include "core/database/table_schema.h"
#include "log_capture.h"
#include "test_support.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>

#include <optional>

// Helpers for store tests on real files: raw access to a file beside the store's own connection,
// old-schema fixtures, and a capture of debug lines.
namespace DbFixture {

// Runs one statement on `path` through a connection of its own; returns the rows.
QList<QVariantList> raw(const QString &path, const QString &sql, const QVariantList &args = {});
int userVersion(const QString &path);
QStringList columnsOf(const QString &path, const QString &table);

// The CREATE TABLE text of `table` as a file of schema `version` had it; empty when that version
// had no such table.
QString createSqlAtVersion(const TableInfo &table, int version);
// Writes a file of schema `version`: the tables that version had, as it had them, with the user
// version.
// `legacyMessages` gives table messages without its key column client_uuid.
void writeOldFile(const QString &path, int version, bool legacyMessages = false);

} // namespace DbFixture

// Awaits `task` and gives the message of what it threw, none when it succeeded. The test helper
// await() cannot be used on a failing task: its nested loop would never end.
inline QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (const CorvessaException &e) {
        co_return e.message();
    }
    co_return std::nullopt;
}


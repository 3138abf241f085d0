#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// The shape of the local tables: columns in order with their SQL type, nullability, default and
// constraint. One description drives the CREATE TABLE statements, the columns added by upgrades,
// the row records and the validation of partial rows.

enum class ColumnKind { Integer, Text, Boolean, DateTime };

template <ColumnKind K>
struct KindTraits;
template <>
struct KindTraits<ColumnKind::Integer> {
    using Type = qint64;
};
template <>
struct KindTraits<ColumnKind::Text> {
    using Type = QString;
};
template <>
struct KindTraits<ColumnKind::Boolean> {
    using Type = bool;
};
template <>
struct KindTraits<ColumnKind::DateTime> {
    using Type = QDateTime;
};

struct ColumnInfo {
    QString name;       // SQL name: "other_user_id"
    QString member;     // record member: "otherUserId"
    ColumnKind kind = ColumnKind::Integer;
    bool nullable = false;
    QString defaultSql; // literal or parenthesised expression; empty for none
    int addedInVersion = 0; // 0: present in every version the upgrades start from
    bool requiredOnInsert = false;
    bool autoIncrementKey = false;

    // "\"name\" TYPE NULL|NOT NULL[ DEFAULT d][ constraint]"
    [[nodiscard]] QString definitionSql() const;
};

struct TableInfo {
    QString name;
    QList<ColumnInfo> columns;
    QString primaryKey; // column name; empty when the key is an AUTOINCREMENT column

    [[nodiscard]] QString createSql() const;
    [[nodiscard]] QString addColumnSql(const QString &columnName) const;
    [[nodiscard]] const ColumnInfo *column(const QString &columnName) const;
    // The select list of every column in order, with NULL in place of the `unread` ones (which
    // must be nullable): a reader by position gets all its columns and SQLite reads only these.
    [[nodiscard]] QString selectList(const QStringList &unread = {}) const;
};

// An index behind one of the cache's hot reads. Indexes are not part of the versioned schema: every
// opening creates the missing ones (IF NOT EXISTS), so files of any version gain them and a build
// that does not know them reads the file as before.
struct IndexInfo {
    QString name;
    QString table;
    QStringList columns;

    // "CREATE INDEX IF NOT EXISTS \"name\" ON \"table\" (a, b);"
    [[nodiscard]] QString createSql() const;
};

namespace Schema {
// The current schema version, stored in PRAGMA user_version.
constexpr int kVersion = 8;

const TableInfo &conversations();
const TableInfo &messages();
const TableInfo &groups();
// The outbox of older versions: rows only arrive in it from older files (by carry-over) and are
// moved at once into pending_sends.
const TableInfo &offlineMessages();
const TableInfo &pendingSends();
// In creation order: conversations, messages, groups, offline_messages, pending_sends.
QList<const TableInfo *> allTables();
// The indexes of the hot reads: a chat's messages by time (one-to-one and group) and the list rows
// by their sort key (pinned, then latest message). Rows by client uuid use the primary key's own
// index.
const QList<IndexInfo> &indexes();
} // namespace Schema

/*
 * Builds the SQL text for tables, added columns, select lists and indexes from plain descriptions,
 * and leaves running it to the caller. TableInfo takes the wording of a column from
 * ColumnInfo::definitionSql, so a column added by an upgrade is spelled as in a new table. The
 * Schema functions hand out the table descriptions provided by the Companion classes and the fixed
 * list of indexes.
 */
#include "core/database/table_schema.h"

#include "core/database/row_records.h"

QString ColumnInfo::definitionSql() const
{
    QString sql = u'"' + name + u'"' + (kind == ColumnKind::Text ? QStringLiteral(" TEXT") : QStringLiteral(" INTEGER"));
    sql += nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL");
    if (!defaultSql.isEmpty())
        sql += QStringLiteral(" DEFAULT ") + defaultSql;
    if (autoIncrementKey)
        sql += QStringLiteral(" PRIMARY KEY AUTOINCREMENT");
    // SQLite has no boolean type, so the check keeps the INTEGER column to 0 and 1. A NULL still
    // passes, since a CHECK fails only on a false result.
    if (kind == ColumnKind::Boolean)
        sql += QStringLiteral(" CHECK (\"%1\" IN (0, 1))").arg(name);
    return sql;
}

QString TableInfo::createSql() const
{
    QStringList defs;
    for (const ColumnInfo &c : columns)
        defs.append(c.definitionSql());
    QString sql = QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\" (").arg(name) + defs.join(QStringLiteral(", "));
    // Skipped for an AUTOINCREMENT table, whose key is already declared on its column; SQLite
    // refuses a second primary key.
    if (!primaryKey.isEmpty())
        sql += QStringLiteral(", PRIMARY KEY (\"%1\")").arg(primaryKey);
    return sql + QStringLiteral(");");
}

QString TableInfo::addColumnSql(const QString &columnName) const
{
    const ColumnInfo *c = column(columnName);
    Q_ASSERT(c);
    // SQLite adds a NOT NULL column only with a non-null default, and a PRIMARY KEY column not at
    // all.
    return QStringLiteral("ALTER TABLE \"%1\" ADD COLUMN ").arg(name) + c->definitionSql() + u';';
}

QString TableInfo::selectList(const QStringList &unread) const
{
    QStringList list;
    for (const ColumnInfo &c : columns) {
        Q_ASSERT(!unread.contains(c.name) || c.nullable);
        // Columns a, b, c with b unread give "a", NULL, "c", so c is still read at position 2.
        list.append(unread.contains(c.name) ? QStringLiteral("NULL") : u'"' + c.name + u'"');
    }
    return list.join(QStringLiteral(", "));
}

// The pointer leads into columns and is good only while that list is unchanged.
const ColumnInfo *TableInfo::column(const QString &columnName) const
{
    for (const ColumnInfo &c : columns) {
        if (c.name == columnName)
            return &c;
    }
    return nullptr;
}

QString IndexInfo::createSql() const
{
    // Bare column names: SQLite would take an unknown name in double quotes for a text and index
    // that constant instead of failing.
    return QStringLiteral("CREATE INDEX IF NOT EXISTS \"%1\" ON \"%2\" (%3);").arg(name, table, columns.join(QStringLiteral(", ")));
}

namespace Schema {

const TableInfo &conversations() { return ConversationsCompanion::table(); }
const TableInfo &messages() { return MessagesCompanion::table(); }
const TableInfo &groups() { return GroupsCompanion::table(); }
const TableInfo &offlineMessages() { return OfflineMessagesCompanion::table(); }
const TableInfo &pendingSends() { return PendingSendsCompanion::table(); }

QList<const TableInfo *> allTables()
{
    return {&conversations(), &messages(), &groups(), &offlineMessages(), &pendingSends()};
}

const QList<IndexInfo> &indexes()
{
    // The equality column comes first: within one conversation_id the entries lie in created_at
    // order, so a range can be read without sorting.
    static const QList<IndexInfo> list{
        {QStringLiteral("messages_by_conversation_time"), QStringLiteral("messages"), {QStringLiteral("conversation_id"), QStringLiteral("created_at")}},
        {QStringLiteral("messages_by_group_time"), QStringLiteral("messages"), {QStringLiteral("group_id"), QStringLiteral("created_at")}},
        {QStringLiteral("messages_by_conversation_id"), QStringLiteral("messages"), {QStringLiteral("conversation_id"), QStringLiteral("id")}},
        {QStringLiteral("messages_by_group_id"), QStringLiteral("messages"), {QStringLiteral("group_id"), QStringLiteral("id")}},
        {QStringLiteral("conversations_by_sort_key"), QStringLiteral("conversations"), {QStringLiteral("is_pinned"), QStringLiteral("updated_at")}},
        {QStringLiteral("groups_by_sort_key"), QStringLiteral("groups"), {QStringLiteral("is_pinned"), QStringLiteral("updated_at")}},
    };
    return list;
}

} // namespace Schema

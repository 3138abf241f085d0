/*
 * Gives the store tests a second way into a database file and builds files of older schemas. raw()
 * is the base: it opens its own connection, runs one statement and closes again, and it ends the
 * whole run through qFatal() when the statement fails. writeOldFile() takes today's table
 * descriptions, cuts each to the columns its version had, and stamps the version last.
 */
#include "database_fixture.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

namespace DbFixture {

QList<QVariantList> raw(const QString &path, const QString &sql, const QVariantList &args)
{
    static int counter = 0;
    const QString name = QStringLiteral("fixture_%1").arg(++counter);
    QList<QVariantList> rows;
    {
        // The block destroys db and q before removeDatabase() runs; Qt requires that no object
        // still uses a connection when its name is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open())
            qFatal("cannot open fixture file");
        QSqlQuery q(db);
        q.prepare(sql);
        for (const QVariant &a : args)
            q.addBindValue(a);
        if (!q.exec())
            qFatal("fixture statement failed: %s (%s)", qPrintable(q.lastError().text()), qPrintable(sql));
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i)
                row.append(q.value(i));
            rows.append(row);
        }
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

int userVersion(const QString &path)
{
    return raw(path, QStringLiteral("PRAGMA user_version")).value(0).value(0).toInt();
}

QStringList columnsOf(const QString &path, const QString &table)
{
    QStringList names;
    for (const QVariantList &row : raw(path, QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table}))
        names.append(row.value(0).toString());
    return names;
}

QString createSqlAtVersion(const TableInfo &table, int version)
{
    TableInfo old = table;
    old.columns.clear();
    for (const ColumnInfo &c : table.columns) {
        if (c.addedInVersion <= version)
            old.columns.append(c);
    }
    // A table whose columns all came later gives an empty text, and writeOldFile() then skips it.
    return old.columns.isEmpty() ? QString() : old.createSql();
}

void writeOldFile(const QString &path, int version, bool legacyMessages)
{
    for (const TableInfo *table : Schema::allTables()) {
        if (legacyMessages && table->name == u"messages") {
            raw(path, QStringLiteral("CREATE TABLE messages (id INTEGER PRIMARY KEY, conversation_id INTEGER, body TEXT)"));
            continue;
        }
        if (const QString create = createSqlAtVersion(*table, version); !create.isEmpty())
            raw(path, create);
    }
    raw(path, QStringLiteral("PRAGMA user_version = %1").arg(version));
}

} // namespace DbFixture


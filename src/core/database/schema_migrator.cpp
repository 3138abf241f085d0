/*
 * Brings a local SQLite database to the table layout this build expects, using the schema number
 * SQLite keeps in user_version. The number from storedVersion() is handed to run(), which creates
 * the tables, upgrades them step by step or leaves them alone, then checks the messages table and
 * stamps the new number. Failed statements on this path surface as StorageException. Indexes are
 * created by a separate call.
 */
#include "core/database/schema_migrator.h"

#include "core/async/exceptions.h"
#include "core/database/outbox_carry_over.h"
#include "core/database/table_schema.h"
#include "core/logging/log_categories.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>

// SQLite reports user_version 0 for a file that never had one set, so 0 becomes an empty optional,
// which run() takes as "create everything".
std::optional<int> SchemaMigrator::storedVersion()
{
    QSqlQuery q(_db);
    if (!q.exec(QStringLiteral("PRAGMA user_version;")) || !q.next())
        throw StorageException(QStringLiteral("Cannot read the schema version: ") + q.lastError().text());
    const int version = q.value(0).toInt();
    return version == 0 ? std::nullopt : std::optional<int>(version);
}

void SchemaMigrator::run(std::optional<int> before)
{
    // Writing 7 over a newer file would make its own build re-run upgrade steps it already
    // applied; leave such a file untouched.
    if (before && *before > Schema::kVersion)
        throw StorageException(QStringLiteral("The local database was written by a newer version of Corvessa (schema %1); "
                                              "this version reads schema %2 at most")
                                   .arg(*before)
                                   .arg(Schema::kVersion));
    if (!before)
        createAllTables();
    else if (*before != Schema::kVersion)
        upgrade(*before);
    // Every opening makes sure of the messages table (missing, or without its key column), the
    // files the last version wrote too. The upgrade of a file from before 7 checked it at its own
    // step already; the check finds it whole then.
    ensureMessagesTableHasClientUuid();
    // Stamped last, so a step that throws leaves the old number in place. An empty optional
    // compares unequal to the version, so a new file is stamped too.
    if (before != Schema::kVersion)
        execute(QStringLiteral("PRAGMA user_version = %1;").arg(Schema::kVersion));
}

void SchemaMigrator::createAllTables()
{
    for (const TableInfo *table : Schema::allTables())
        execute(table->createSql());
}

// The conditions are cumulative and run in ascending order: from 5, the steps for 6, 7 and 8 run,
// while from 7 only the last does.
void SchemaMigrator::upgrade(int from)
{
    const TableInfo &conversations = Schema::conversations();
    const TableInfo &groups = Schema::groups();
    const TableInfo &messages = Schema::messages();
    const TableInfo &offline = Schema::offlineMessages();
    if (from < 3) {
        for (const char *column : {"referenced_status_id", "referenced_group_id", "referenced_group_message_id", "referenced_context_json"})
            execute(offline.addColumnSql(QLatin1String(column)));
    }
    if (from < 4) {
        for (const TableInfo *table : {&conversations, &groups}) {
            execute(table->addColumnSql(QStringLiteral("last_message_from_me")));
            execute(table->addColumnSql(QStringLiteral("last_message_outgoing_status")));
        }
    }
    if (from < 5) {
        for (const char *column : {"client_uuid", "message_type", "view_once", "scheduled_at", "expires_in_hours"})
            execute(offline.addColumnSql(QLatin1String(column)));
        execute(messages.addColumnSql(QStringLiteral("is_system")));
        execute(messages.addColumnSql(QStringLiteral("system_action")));
    }
    if (from < 6) {
        execute(conversations.addColumnSql(QStringLiteral("label_ids_json")));
        execute(groups.addColumnSql(QStringLiteral("label_ids_json")));
    }
    if (from < 7)
        ensureMessagesTableHasClientUuid();
    if (from < 8) {
        // The table must exist before the old outbox rows can move into it. A negative result
        // means failure; zero passes.
        execute(Schema::pendingSends().createSql());
        if (OutboxCarryOver::moveLegacyRows(_db) < 0)
            throw StorageException(QStringLiteral("Cannot move the outbox into the pending sends"));
    }
}

void SchemaMigrator::ensureMessagesTableHasClientUuid()
{
    QSqlQuery q(_db);
    if (!q.exec(QStringLiteral("SELECT name FROM pragma_table_info('messages')")))
        throw StorageException(QStringLiteral("Cannot read the columns of messages: ") + q.lastError().text());
    QStringList columns;
    while (q.next())
        columns.append(q.value(0).toString());
    if (columns.isEmpty()) {
        execute(Schema::messages().createSql());
        return;
    }
    if (!columns.contains(QStringLiteral("client_uuid"))) {
        qCDebug(lcStore).noquote() << QStringLiteral("🔄 Recreating messages table: legacy schema missing client_uuid");
        recreateMessagesTable();
    }
}

// Discards every stored message row; nothing is copied across.
void SchemaMigrator::recreateMessagesTable()
{
    execute(QStringLiteral("DROP TABLE IF EXISTS messages;"));
    execute(Schema::messages().createSql());
}

// Dropping a table in SQLite drops its indexes too, so this belongs after run(), which may
// recreate messages.
void SchemaMigrator::createIndexes()
{
    for (const IndexInfo &index : Schema::indexes()) {
        QSqlQuery q(_db);
        q.exec(index.createSql());
    }
}

// Takes one statement per call, as Qt's SQLite driver refuses several in one string.
void SchemaMigrator::execute(const QString &sql)
{
    QSqlQuery q(_db);
    if (!q.exec(sql))
        throw StorageException(q.lastError().text());
}

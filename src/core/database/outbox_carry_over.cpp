#include "core/database/outbox_carry_over.h"

#include "core/logging/log_categories.h"

#include <QDebug>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace {

const QString kCarriedSchema = QStringLiteral("carried_account");

QStringList carriedOutboxColumns(QSqlDatabase &db, const QString &schema)
{
    QStringList columns;
    QSqlQuery q(db);
    // The schema name is one of two fixed texts, never input.
    if (!q.exec(QStringLiteral("PRAGMA %1.table_info(offline_messages)").arg(schema)))
        return columns;
    while (q.next())
        columns.append(q.value(1).toString());
    return columns;
}

bool runCarryStatement(QSqlQuery &q, const QString &sql, const QVariantList &args = {})
{
    if (!q.prepare(sql))
        return false;
    for (const QVariant &arg : args)
        q.addBindValue(arg);
    return q.exec();
}

} // namespace

int OutboxCarryOver::moveUnsentRows(QSqlDatabase &db, const QString &sourcePath)
{
    if (!QFileInfo::exists(sourcePath))
        return 0;
    const QString fileName = QFileInfo(sourcePath).fileName();
    QSqlQuery q(db);
    if (!runCarryStatement(q, QStringLiteral("ATTACH DATABASE ? AS ") + kCarriedSchema, {sourcePath})) {
        qCDebug(lcStore).noquote() << QStringLiteral("⚠️ Cannot read the outbox of %1: %2").arg(fileName, q.lastError().text());
        return 0;
    }
    int moved = 0;
    const QStringList source = carriedOutboxColumns(db, kCarriedSchema);
    QStringList shared;
    // Our own column names, in the open file's order; the row id is the open file's to give.
    for (const QString &column : carriedOutboxColumns(db, QStringLiteral("main")))
        if (column != u"id" && source.contains(column))
            shared.append(u'"' + column + u'"');
    if (!shared.isEmpty() && db.transaction()) {
        const QString columns = shared.join(u',');
        const QString unsent = QStringLiteral(" FROM %1.offline_messages WHERE is_sent = 0").arg(kCarriedSchema);
        bool ok = runCarryStatement(q, QStringLiteral("INSERT INTO main.offline_messages (%1) SELECT %1").arg(columns) + unsent
                             + QStringLiteral(" AND (client_uuid IS NULL OR client_uuid NOT IN "
                                              "(SELECT client_uuid FROM main.offline_messages WHERE client_uuid IS NOT NULL)) ORDER BY id"));
        if (ok) {
            moved = q.numRowsAffected();
            ok = runCarryStatement(q, QStringLiteral("DELETE") + unsent);
        }
        if (ok && db.commit()) {
            if (moved > 0)
                qCDebug(lcStore).noquote() << QStringLiteral("📤 Carried %1 unsent outbox message(s) over from %2").arg(moved).arg(fileName);
        } else {
            qCDebug(lcStore).noquote() << QStringLiteral("⚠️ Cannot carry the outbox of %1 over: %2").arg(fileName, q.lastError().text());
            db.rollback();
            moved = 0;
        }
    }
    q.finish();
    QSqlQuery detach(db);
    detach.exec(QStringLiteral("DETACH DATABASE ") + kCarriedSchema);
    return moved;
}

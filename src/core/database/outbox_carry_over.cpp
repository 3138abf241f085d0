/*
 * Carries messages that another account file still has to send into the open database and turns
 * old outbox rows into pending sends. moveUnsentRows attaches the other file to the same
 * connection, so that plain SQL can copy between the two, and does its copying and deleting in one
 * transaction. Rows of the old outbox first land in the open file's offline_messages;
 * moveLegacyRows then rebuilds each as a draft and queues it in pending_sends. It therefore runs
 * after the copying and before the commit, and the other file is detached once the transaction has
 * ended.
 */
#include "core/database/outbox_carry_over.h"

#include "core/logging/log_categories.h"
#include "core/models/send_draft.h"

#include <QDebug>
#include <QFileInfo>
#include <QSqlError>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <QStringList>

namespace {

// The name goes straight into SQL text, so it has to stay a plain identifier.
const QString kCarriedSchema = QStringLiteral("carried_account");

// Gives the names in table order, or an empty list when the table does not exist, since table_info
// then returns no rows. moveUnsentRows relies on that to tell what a file holds.
QStringList carriedOutboxColumns(QSqlDatabase &db, const QString &schema, const QString &table = QStringLiteral("offline_messages"))
{
    QStringList columns;
    QSqlQuery q(db);
    // The schema and table names are fixed texts, never input.
    if (!q.exec(QStringLiteral("PRAGMA %1.table_info(%2)").arg(schema, table)))
        return columns;
    while (q.next())
        columns.append(q.value(1).toString());
    return columns;
}

bool runCarryStatement(QSqlQuery &q, const QString &sql, const QVariantList &args = {})
{
    // Preparing anew drops the previous result, so a caller reads its row count before the next
    // call on the same query.
    if (!q.prepare(sql))
        return false;
    for (const QVariant &arg : args)
        q.addBindValue(arg);
    return q.exec();
}

QString legacyClientUuid(const QVariant &stored)
{
    const QString uuid = stored.toString();
    // A NULL reads as empty text here and gets a fresh UUID, because pending_sends is keyed by it.
    return uuid.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : uuid;
}

// The draft of a row of the old outbox: a lone audio file without text was a voice note.
Draft legacyDraft(const QSqlRecord &row)
{
    QStringList files;
    const QJsonDocument attachments = QJsonDocument::fromJson(row.value(QStringLiteral("attachments_json")).toString().toUtf8());
    // Text that is not a JSON array gives an empty array, so a damaged list leaves a draft with
    // the body alone.
    for (const QJsonValue &file : attachments.array())
        if (file.isString() && !file.toString().isEmpty())
            files.append(file.toString());
    const QString body = row.value(QStringLiteral("body")).toString();
    const auto optionalId = [&row](const char *column) {
        const QVariant value = row.value(QLatin1String(column));
        // Keeps a missing id apart from id 0; toLongLong alone would turn NULL into 0.
        return value.isNull() ? std::nullopt : std::optional<qint64>(value.toLongLong());
    };
    const std::optional<qint64> replyTo = optionalId("reply_to_id");
    const QVariant preview = row.value(QStringLiteral("referenced_context_json"));
    const SendReferences references{.statusId = optionalId("referenced_status_id"),
                                    .groupId = optionalId("referenced_group_id"),
                                    .groupMessageId = optionalId("referenced_group_message_id"),
                                    .previewJson = preview.isNull() ? std::nullopt : std::optional<QString>(preview.toString())};
    static const QRegularExpression audio(QStringLiteral("\\.(m4a|aac|mp3|wav|ogg|flac)$"), QRegularExpression::CaseInsensitiveOption);
    // Has to come before the media case, which would take a single file too. One file note.M4A
    // with a blank body gives a voice draft; with the body "hi", or with a second file, the row
    // becomes a media draft.
    if (files.size() == 1 && body.trimmed().isEmpty() && audio.match(files.first()).hasMatch())
        return VoiceDraft{files.first(), replyTo, references};
    if (!files.isEmpty())
        return MediaDraft{files, body, replyTo, references, row.value(QStringLiteral("view_once")).toBool()};
    return TextDraft{body, replyTo, references};
}

} // namespace

int OutboxCarryOver::moveLegacyRows(QSqlDatabase &db)
{
    QSqlQuery rows(db);
    if (!rows.exec(QStringLiteral("SELECT * FROM main.offline_messages WHERE is_sent = 0 ORDER BY created_at ASC, id ASC")))
        return -1;
    int moved = 0;
    QSqlQuery insert(db);
    if (!insert.prepare(QStringLiteral("INSERT OR IGNORE INTO main.pending_sends (client_uuid, conversation_id, group_id, draft_json, state, attempts, "
                                       "created_at) VALUES (?, ?, ?, ?, 'queued', 0, ?)")))
        return -1;
    while (rows.next()) {
        const QSqlRecord row = rows.record();
        // Nothing is given up: a row the old outbox stopped trying waits its turn like the rest.
        insert.addBindValue(legacyClientUuid(row.value(QStringLiteral("client_uuid"))));
        insert.addBindValue(row.value(QStringLiteral("conversation_id")));
        insert.addBindValue(row.value(QStringLiteral("group_id")));
        insert.addBindValue(QString::fromUtf8(QJsonDocument(SendDraft::toJson(legacyDraft(row))).toJson(QJsonDocument::Compact)));
        insert.addBindValue(row.value(QStringLiteral("created_at")));
        if (!insert.exec())
            return -1;
        ++moved;
    }
    rows.finish();
    // Rows already marked sent go too: the SELECT passed over them, as they need no pending send.
    QSqlQuery clear(db);
    if (!clear.exec(QStringLiteral("DELETE FROM main.offline_messages")))
        return -1;
    if (moved > 0)
        qCDebug(lcStore).noquote() << QStringLiteral("📤 Moved %1 queued message(s) of the old outbox into the pending sends").arg(moved);
    return moved;
}

int OutboxCarryOver::moveUnsentRows(QSqlDatabase &db, const QString &sourcePath)
{
    // ATTACH can create a database where none exists, so a missing file is ruled out first.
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
    // The list is empty when one file has no offline_messages table; then nothing moves, pending
    // sends included.
    if (!shared.isEmpty() && db.transaction()) {
        const QString columns = shared.join(u',');
        const QString unsent = QStringLiteral(" FROM %1.offline_messages WHERE is_sent = 0").arg(kCarriedSchema);
        // A row without a UUID cannot be matched and is copied. The inner IS NOT NULL matters: a
        // single NULL in the list would keep NOT IN from ever being true. If the source holds A
        // and B and the open file holds A, only B is copied, while the DELETE below removes both.
        bool ok = runCarryStatement(q, QStringLiteral("INSERT INTO main.offline_messages (%1) SELECT %1").arg(columns) + unsent
                             + QStringLiteral(" AND (client_uuid IS NULL OR client_uuid NOT IN "
                                              "(SELECT client_uuid FROM main.offline_messages WHERE client_uuid IS NOT NULL)) ORDER BY id"));
        if (ok) {
            // Taken before the DELETE reuses the query, whose count would include the skipped
            // duplicates.
            moved = q.numRowsAffected();
            ok = runCarryStatement(q, QStringLiteral("DELETE") + unsent);
        }
        // An older file has no such table and skips this block. Inside it, the source's messages
        // must be deleted before its pending_sends, because the UUIDs there select them.
        if (ok && carriedOutboxColumns(db, kCarriedSchema, QStringLiteral("pending_sends")).contains(QStringLiteral("client_uuid"))) {
            // A file of this version keeps a message on its way as its send inputs and its pending
            // entry: both move, in the order they were sent.
            const QString pending = QStringLiteral(" FROM %1.pending_sends").arg(kCarriedSchema);
            // SELECT * pairs columns by position, so both files need the same column order in
            // these two tables.
            ok = runCarryStatement(q, QStringLiteral("INSERT OR IGNORE INTO main.messages SELECT * FROM %1.messages WHERE client_uuid IN (SELECT client_uuid")
                                          .arg(kCarriedSchema)
                                      + pending + u')')
                 && runCarryStatement(q, QStringLiteral("INSERT OR IGNORE INTO main.pending_sends SELECT *") + pending + QStringLiteral(" ORDER BY rowid"));
            // The query last ran the pending_sends insert, so message entries are not counted a
            // second time.
            if (ok)
                moved += q.numRowsAffected();
            // The entries leave with their inputs: left behind, they would show on their way
            // forever with nothing to send them.
            ok = ok
                 && runCarryStatement(q, QStringLiteral("DELETE FROM %1.messages WHERE client_uuid IN (SELECT client_uuid").arg(kCarriedSchema) + pending + u')')
                 && runCarryStatement(q, QStringLiteral("DELETE") + pending);
        }
        // Its count is not added, since the carried rows are in the total already; only -1 means
        // failure.
        if (ok)
            ok = OutboxCarryOver::moveLegacyRows(db) >= 0;
        if (ok && db.commit()) {
            if (moved > 0)
                qCDebug(lcStore).noquote() << QStringLiteral("📤 Carried %1 unsent outbox message(s) over from %2").arg(moved).arg(fileName);
        } else {
            qCDebug(lcStore).noquote() << QStringLiteral("⚠️ Cannot carry the outbox of %1 over: %2").arg(fileName, q.lastError().text());
            db.rollback();
            // The rollback has put the rows back, so counts taken before it no longer hold.
            moved = 0;
        }
    }
    // DETACH fails while a statement still uses the attached file, so the query is released first.
    q.finish();
    QSqlQuery detach(db);
    detach.exec(QStringLiteral("DETACH DATABASE ") + kCarriedSchema);
    return moved;
}

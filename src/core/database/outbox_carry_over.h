#pragma once

#include <QSqlDatabase>
#include <QString>

// Moves the unsent outbox rows (table offline_messages) of another account file into the open
// one: the rows an account queued before the store knew its phone or its user id, and so wrote
// into the file named after the user id or into the shared file. One transaction copies the rows
// (those whose client UUID the open file already holds are skipped, so a repeat after an
// interruption copies nothing twice) and deletes them from `sourcePath`; a failure leaves both
// files as they were and is only logged, so the rows wait for the next opening. Only the columns
// both files know are copied. Returns how many rows moved.
//
// Files of this version keep messages on their way in pending_sends, with their pending entries in
// messages: those move too. Rows of the old outbox (table offline_messages), from an older file or
// carried over from one, become pending sends at once (moveLegacyRows).
namespace OutboxCarryOver {
int moveUnsentRows(QSqlDatabase &db, const QString &sourcePath);
// Moves the unsent rows of the open file's old outbox into pending_sends, in their order, each
// waiting its turn (a row the old outbox had given up on too), and empties the old outbox. Runs
// inside the caller's transaction; -1 when a statement failed.
int moveLegacyRows(QSqlDatabase &db);
} // namespace OutboxCarryOver

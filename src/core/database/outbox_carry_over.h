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
namespace OutboxCarryOver {
int moveUnsentRows(QSqlDatabase &db, const QString &sourcePath);
} // namespace OutboxCarryOver

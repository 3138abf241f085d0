/*
 * Runs a prepared SQLite statement again and again: values are bound, rows are stepped through and
 * read by column, and reset() clears it for the next run. Bound text is kept in _texts because
 * SQLite gets only a pointer to it. A failure to prepare, bind or step ends in fail(), which
 * throws the connection's last error message.
 */
#include "core/database/sqlite_statement.h"

#include "core/async/exceptions.h"

#include <sqlite3.h>

SqliteStatement::SqliteStatement(sqlite3 *db, const QString &sql) : _db(db), _sql(sql)
{
    const QByteArray text = sql.toUtf8();
    // On failure SQLite sets _stmt to null, so nothing leaks although the destructor does not run
    // for a constructor that throws.
    if (sqlite3_prepare_v3(_db, text.constData(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT, &_stmt, nullptr) != SQLITE_OK)
        fail();
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(_stmt);
}

void SqliteStatement::fail() const
{
    throw StorageException(QString::fromUtf8(sqlite3_errmsg(_db)));
}

void SqliteStatement::bindNull(int position)
{
    if (sqlite3_bind_null(_stmt, position) != SQLITE_OK)
        fail();
}

void SqliteStatement::bindInt(int position, qint64 value)
{
    if (sqlite3_bind_int64(_stmt, position, value) != SQLITE_OK)
        fail();
}

void SqliteStatement::bindText(int position, const QString &text)
{
    // If the vector grows, the QByteArray objects move but their heap bytes stay put, so pointers
    // bound earlier remain valid.
    _texts.push_back(text.toUtf8());
    const QByteArray &utf8 = _texts.back();
    // An empty QByteArray may have no storage; SQLite reads a null pointer as NULL.
    if (sqlite3_bind_text(_stmt, position, utf8.isNull() ? "" : utf8.constData(), static_cast<int>(utf8.size()), SQLITE_STATIC) != SQLITE_OK)
        fail();
}

void SqliteStatement::bindValue(int position, const QVariant &value)
{
    if (value.isNull()) {
        bindNull(position);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::QString:
        bindText(position, *static_cast<const QString *>(value.constData()));
        return;
    case QMetaType::Bool:
        bindInt(position, value.toBool() ? 1 : 0);
        return;
    default:
        bindInt(position, value.toLongLong());
    }
}

bool SqliteStatement::step()
{
    switch (sqlite3_step(_stmt)) {
    case SQLITE_ROW:
        return true;
    case SQLITE_DONE:
        return false;
    default:
        fail();
    }
}

void SqliteStatement::reset()
{
    // The result repeats an error step() has already thrown, so it is ignored. Bindings go before
    // _texts, or they would point at freed bytes.
    sqlite3_reset(_stmt);
    sqlite3_clear_bindings(_stmt);
    _texts.clear();
}

bool SqliteStatement::isNull(int column) const
{
    return sqlite3_column_type(_stmt, column) == SQLITE_NULL;
}

qint64 SqliteStatement::intAt(int column) const
{
    return sqlite3_column_int64(_stmt, column);
}

QString SqliteStatement::textAt(int column) const
{
    // The text is fetched first: this call may convert the value to UTF-8, and the byte count must
    // be of that form.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(_stmt, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(_stmt, column));
}

int SqliteStatement::changes() const
{
    return sqlite3_changes(_db);
}

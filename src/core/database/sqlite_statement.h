#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// One statement prepared on the store's connection and run again and again: bind the values of a
// run, step through it, reset for the next. The store's hot statements have fixed texts, so each
// is prepared once per connection (AppDatabase::statement) instead of once per run, and values go
// to SQLite without the bookkeeping of a QSqlQuery. Failures are StorageException with SQLite's
// message. Not copyable; dies before its connection closes.
class SqliteStatement {
public:
    SqliteStatement(sqlite3 *db, const QString &sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    // Positions count from 1, as the "?" markers do. A null QString binds an empty text (as the
    // rows' codec wants); a null QVariant binds NULL.
    void bindNull(int position);
    void bindInt(int position, qint64 value);
    void bindText(int position, const QString &text);
    void bindValue(int position, const QVariant &value);

    // Runs to the next row: true when a row is ready, false when done.
    bool step();
    // Ready for the next run: bindings and the held texts dropped.
    void reset();

    // Columns of the current row count from 0.
    [[nodiscard]] bool isNull(int column) const;
    [[nodiscard]] qint64 intAt(int column) const;
    [[nodiscard]] QString textAt(int column) const;

    // Rows changed by the last run that wrote.
    [[nodiscard]] int changes() const;
    [[nodiscard]] const QString &sql() const { return _sql; }

private:
    [[noreturn]] void fail() const;

    sqlite3 *_db;
    sqlite3_stmt *_stmt = nullptr;
    QString _sql;
    // Texts handed to SQLite without a copy live until reset().
    std::vector<QByteArray> _texts;
};

// Resets a statement when the run that borrowed it ends, however it ends.
class StatementRun {
public:
    explicit StatementRun(SqliteStatement &statement) : _statement(statement) {}
    ~StatementRun() { _statement.reset(); }
    StatementRun(const StatementRun &) = delete;
    StatementRun &operator=(const StatementRun &) = delete;
    SqliteStatement *operator->() const { return &_statement; }
    SqliteStatement &operator*() const { return _statement; }

private:
    SqliteStatement &_statement;
};

#pragma once

#include "core/database/row_records.h"
#include "core/database/sqlite_statement.h"
#include "core/database/table_schema.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

class AfterPendingEvents;
class Preferences;

// The local SQLite database of the signed-in account: one QSQLITE connection on the UI thread,
// opened when the first statement arrives.
//
// File: "corvessa_offline_<phone>.db" in the documents directory, the stored phone (preference
// user_phone) with every character other than an ASCII letter, digit or "_" replaced by "_". An
// account signed in without a phone (a QR sign-in) gets "corvessa_offline_user_<user id>.db"
// (preference user_id), and "corvessa_offline.db" is used only while nobody is signed in. The
// file always follows the stored account: a statement that finds it changed since the opening
// closes the old file and opens the new account's, so one account's rows never reach another. Session code also calls
// closeForAccountChange() at sign-in, sign-out and account switch. Opening an account's file
// carries over the unsent outbox rows the same user left in the file of its user id (signed in
// without a phone), and those the same session queued in the shared file before its user was
// known (the stored account changed with no closeForAccountChange() in between).
//
// Opening reads PRAGMA user_version and brings the file to schema 7 (creation, upgrade steps,
// repair of table messages) inside one transaction: a failed upgrade leaves the file as it was.
// A file written by a newer schema is refused. A failed upgrade is remembered and every later
// statement for that file fails with the same error; a file SQLite could not open is retried by
// the next statement. After close() every statement fails.
//
// Every statement is prepared and takes its values as bound parameters; the store's own statements
// (inserts and updates of partial rows, the cache's reads) are prepared once per connection and
// reused. The file runs in WAL mode with synchronous=FULL: the outbox lives in it, and a commit
// must survive a power cut. Failures are StorageException.
class AppDatabase {
public:
    // The account is the one stored in `prefs`; `directory` replaces the documents directory
    // (tests); empty: the platform's.
    explicit AppDatabase(const Preferences &prefs, QString directory = {});
    ~AppDatabase();
    AppDatabase(const AppDatabase &) = delete;
    AppDatabase &operator=(const AppDatabase &) = delete;

    static constexpr int schemaVersion = Schema::kVersion;

    // The file name of an account: from its phone, else from its user id; the shared name when
    // there is neither.
    [[nodiscard]] static QString fileNameForAccount(const std::optional<QString> &phone, std::optional<qint64> userId);

    // The path of the open file; empty while nothing is open.
    [[nodiscard]] QString openPath() const { return _openPath; }
    [[nodiscard]] bool isOpen() const { return _state == State::Open; }

    // Closes for good: every later statement fails with a state error.
    void close();
    // Closes the current account's file; the next statement opens the file of the phone stored
    // by then. Call on every change of account.
    void closeForAccountChange();

    // The open connection, opening (and migrating) the right file first when needed.
    [[nodiscard]] QSqlDatabase connection();

    // Runs `sql` with `args` bound in order; returns the executed query (forward only).
    QSqlQuery exec(const QString &sql, const QVariantList &args = {});
    // How the commit of a transaction meets the disk.
    enum class Commit {
        // Returns once the commit is on the disk: what only this device holds (the outbox, the
        // user's unsent messages) survives a power cut.
        Durable,
        // Returns once the commit is in the write-ahead log, without waiting for the disk: for
        // copies of what the service holds (pages, pushed messages, receipts). A crash of the
        // program keeps it; a power cut may take back the last ones, which the next sync fetches
        // again. The next durable commit puts them on the disk too.
        Cached,
    };
    // Runs `work` in one transaction; any exception rolls everything back and is rethrown. A
    // transaction inside another is part of it: the outermost one says how it commits.
    void transaction(const std::function<void()> &work, Commit commit = Commit::Durable);
    // Queues `work` (statements of this database) to run before the next statement, whoever
    // makes it, or once the events posted before runQueuedAfterPendingEvents() are handled: a
    // window's pending repaint among them, so copies of what the service holds are written behind
    // the frame that shows them, while reads and later writes still see them in order.
    // `accountFile` is storedAccountFileName() when the work was made: once the account has
    // changed, the work is dropped. What work throws is logged.
    void queue(QString accountFile, std::function<void()> work);
    void runQueuedAfterPendingEvents();
    // Runs the queued work now.
    void runQueued();
    // Outermost transactions committed since the database was made: what a batch of writes
    // costs the disk.
    [[nodiscard]] quint64 committedTransactions() const { return _committedTransactions; }

    // The statement of this fixed text (never built from input), prepared once per connection and
    // kept until the connection closes. It comes back reset; run it inside a StatementRun so it
    // is reset again however the run ends.
    [[nodiscard]] SqliteStatement &statement(const QString &sql);

    // Writes the present slots of a partial row after validating it. The values go from the row
    // to the statement as they are: a batch of rows builds no slot list per row.
    template <typename Companion>
    void insert(const Companion &row, bool orReplace = false)
    {
        throwIfInvalid(row.validateIntegrity(true));
        const quint64 present = row.presentMask();
        SqliteStatement *prepared = cachedInsertStatement(Companion::table(), present, orReplace);
        StatementRun run(prepared ? *prepared : prepareInsertStatement(Companion::table(), present, row.boundSlots(), orReplace));
        row.bindPresent(*run);
        run->step();
    }
    // Updates the present slots of every row matching `whereSql` (fixed text with "?" markers).
    template <typename Companion>
    int update(const Companion &row, const QString &whereSql, const QVariantList &whereArgs)
    {
        throwIfInvalid(row.validateIntegrity(false));
        return updateSlots(Companion::table(), row.boundSlots(), whereSql, whereArgs);
    }

    // The file name of the signed-in account as stored now (preferences user_phone and user_id).
    // It also tells accounts apart: work started for one account compares it to stop once the
    // account changed.
    [[nodiscard]] QString storedAccountFileName() const;
    // The signed-in user as stored now (preferences user_id), none when signed out or unreadable.
    [[nodiscard]] std::optional<qint64> storedUserId() const;

private:
    enum class State { NotOpened, Open, Failed, Closed };

    // The checks of connection() without handing out the connection (which takes Qt's lock of
    // its connection list): opens or switches the file when needed.
    void ensureOpen();
    void open(const QString &fileName);
    // After open(): the unsent outbox rows of the same user's earlier files move into this one.
    void adoptOutboxRows();
    void migrate(QSqlDatabase &db);
    static void tune(QSqlDatabase &db);
    // Sets the connection's PRAGMA synchronous; false when SQLite refused.
    static bool setSynchronous(QSqlDatabase &db, const char *level);
    void releaseConnection();
    static void throwIfInvalid(const VerificationResult &result);
    // The insert of this shape of partial row when it was prepared before; else null.
    SqliteStatement *cachedInsertStatement(const TableInfo &table, quint64 present, bool orReplace);
    SqliteStatement &prepareInsertStatement(const TableInfo &table, quint64 present, const QList<BoundSlot> &bound, bool orReplace);
    int updateSlots(const TableInfo &table, const QList<BoundSlot> &bound, const QString &whereSql, const QVariantList &whereArgs);

    const Preferences &_prefs;
    QString _directory;
    QString _connectionName;
    QString _openPath;
    QString _openFileName;
    QString _outboxHandover; // the shared file this session used before its account was known
    State _state = State::NotOpened;
    QString _failure;
    int _transactionDepth = 0;
    quint64 _committedTransactions = 0;
    struct Queued {
        QString accountFile;
        std::function<void()> work;
    };
    std::vector<Queued> _queued;
    std::unique_ptr<AfterPendingEvents> _queueRunner;
    // Prepared statements of the open connection, by text; and the insert of each shape of partial
    // row (table, present slots, replace or not), so that a batch builds no text per row.
    QHash<QString, std::shared_ptr<SqliteStatement>> _statements;
    std::map<std::tuple<const TableInfo *, quint64, bool>, SqliteStatement *> _insertStatements;
};

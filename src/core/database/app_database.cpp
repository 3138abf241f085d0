#include "core/database/app_database.h"

#include "core/async/after_pending_events.h"
#include "core/async/exceptions.h"
#include "core/database/outbox_carry_over.h"
#include "core/database/schema_migrator.h"
#include "core/logging/log_categories.h"
#include "core/prefs/preferences.h"
#include "core/session/session_keys.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QStandardPaths>

#include <sqlite3.h>

#include <utility>

namespace {

QString nextConnectionName()
{
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("corvessa_db_%1").arg(counter.fetchAndAddRelaxed(1));
}

bool isAsciiWordChar(char32_t c)
{
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'_';
}

} // namespace

AppDatabase::AppDatabase(const Preferences &prefs, QString directory) : _prefs(prefs), _directory(std::move(directory)), _connectionName(nextConnectionName()) {}

AppDatabase::~AppDatabase()
{
    runQueued();
    releaseConnection();
}

QString AppDatabase::fileNameForAccount(const std::optional<QString> &phone, std::optional<qint64> userId)
{
    if (!phone || phone->isEmpty()) {
        // Without a phone the user id keeps accounts apart; only the signed-out state shares a file.
        if (userId)
            return QStringLiteral("corvessa_offline_user_%1.db").arg(*userId);
        return QStringLiteral("corvessa_offline.db");
    }
    QString safe;
    for (const char32_t c : phone->toUcs4())
        safe.append(isAsciiWordChar(c) ? QChar(static_cast<char16_t>(c)) : QChar(u'_'));
    return QStringLiteral("corvessa_offline_") + safe + QStringLiteral(".db");
}

QString AppDatabase::storedAccountFileName() const
{
    // An unreadable store counts as nobody signed in: the shared file is used, silently.
    try {
        return fileNameForAccount(_prefs.getString(SessionKeys::userPhone), _prefs.getInt(SessionKeys::userId));
    } catch (...) {
    }
    return fileNameForAccount(std::nullopt, std::nullopt);
}

std::optional<qint64> AppDatabase::storedUserId() const
{
    try {
        return _prefs.getInt(SessionKeys::userId);
    } catch (...) {
    }
    return std::nullopt;
}

void AppDatabase::close()
{
    runQueued();
    releaseConnection();
    _state = State::Closed;
}

void AppDatabase::closeForAccountChange()
{
    if (_state == State::Closed)
        return;
    runQueued();
    releaseConnection();
    _state = State::NotOpened;
    _failure.clear();
    // Another account: what the file used until now holds is not the next one's.
    _outboxHandover.clear();
}

QSqlDatabase AppDatabase::connection()
{
    ensureOpen();
    return QSqlDatabase::database(_connectionName, false);
}

void AppDatabase::queue(QString accountFile, std::function<void()> work)
{
    _queued.push_back({std::move(accountFile), std::move(work)});
}

void AppDatabase::runQueuedAfterPendingEvents()
{
    if (_queued.empty())
        return;
    if (!_queueRunner)
        _queueRunner = std::make_unique<AfterPendingEvents>([this] { runQueued(); });
    _queueRunner->schedule();
}

void AppDatabase::runQueued()
{
    if (_queued.empty() || _transactionDepth > 0)
        return;
    const QString account = storedAccountFileName();
    for (Queued &queued : std::exchange(_queued, {})) {
        // Another account's copy must not land in this one's file; its next sync fetches it.
        if (queued.accountFile != account) {
            qCDebug(lcStore) << "AppDatabase: dropped a queued write of the previous account";
            continue;
        }
        try {
            queued.work();
        } catch (...) {
            qCDebug(lcStore).noquote() << QStringLiteral("AppDatabase: queued write failed: ") + describeException(std::current_exception());
        }
    }
}

void AppDatabase::ensureOpen()
{
    runQueued();
    if (_state == State::Closed)
        throw StorageException(QStringLiteral("Bad state: the local database is closed"));
    // Inside a transaction the file stays put; the account check runs at the next statement.
    if (_transactionDepth == 0) {
        const QString fileName = storedAccountFileName();
        if (_state != State::NotOpened && fileName != _openFileName) {
            // No account change came in between: the same session learnt its user id or phone,
            // so what it queued in the shared file is this account's.
            if (_openFileName == fileNameForAccount(std::nullopt, std::nullopt))
                _outboxHandover = _openPath;
            releaseConnection();
            _state = State::NotOpened;
        }
        if (_state == State::Failed)
            throw StorageException(_failure);
        if (_state == State::NotOpened) {
            open(fileName);
            adoptOutboxRows();
        }
    }
}

void AppDatabase::adoptOutboxRows()
{
    QStringList sources;
    if (!_outboxHandover.isEmpty())
        sources.append(std::exchange(_outboxHandover, QString()));
    // An account that signed in without a phone queued into the file of its user id.
    if (const std::optional<qint64> userId = storedUserId())
        sources.append(QFileInfo(_openPath).dir().filePath(fileNameForAccount(std::nullopt, userId)));
    QSqlDatabase db = QSqlDatabase::database(_connectionName, false);
    for (const QString &source : sources)
        if (source != _openPath)
            OutboxCarryOver::moveUnsentRows(db, source);
}

void AppDatabase::open(const QString &fileName)
{
    _openFileName = fileName;
    QString directory = _directory.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) : _directory;
    if (directory.isEmpty() || !QDir().mkpath(directory)) {
        _state = State::Failed;
        _failure = QStringLiteral("No documents directory for the local database");
        throw StorageException(_failure);
    }
    const QString path = QDir(directory).filePath(fileName);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), _connectionName);
        db.setDatabaseName(path);
        if (!db.open()) {
            const QString error = db.lastError().text();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(_connectionName);
            throw StorageException(QStringLiteral("Cannot open the local database: ") + error);
        }
        try {
            migrate(db);
            tune(db);
        } catch (const CorvessaException &error) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(_connectionName);
            _state = State::Failed;
            _failure = error.message();
            throw;
        }
    }
    _openPath = path;
    _state = State::Open;
}

void AppDatabase::migrate(QSqlDatabase &db)
{
    if (!db.transaction())
        throw StorageException(QStringLiteral("Cannot start the schema transaction: ") + db.lastError().text());
    try {
        SchemaMigrator migrator(db);
        migrator.run(migrator.storedVersion());
        migrator.createIndexes();
        if (!db.commit())
            throw StorageException(QStringLiteral("Cannot commit the schema: ") + db.lastError().text());
    } catch (...) {
        db.rollback();
        throw;
    }
}

void AppDatabase::tune(QSqlDatabase &db)
{
    // WAL lets a commit append instead of rewriting pages through a rollback journal; FULL keeps
    // every commit on disk before it returns, which the outbox (the user's unsent messages, in
    // this file) needs; copies of the service's data may commit without it (Commit::Cached). Set
    // after the migration, so a refused file is left exactly as it was.
    for (const char *pragma : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = FULL", "PRAGMA cache_size = -8192", "PRAGMA temp_store = MEMORY"}) {
        QSqlQuery q(db);
        if (!q.exec(QLatin1String(pragma)))
            throw StorageException(QStringLiteral("Cannot set up the local database: ") + q.lastError().text());
    }
}

void AppDatabase::releaseConnection()
{
    // Statements first: a connection closes only once none is left on it.
    _insertStatements.clear();
    _statements.clear();
    if (QSqlDatabase::contains(_connectionName)) {
        {
            QSqlDatabase db = QSqlDatabase::database(_connectionName, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(_connectionName);
    }
    _openPath.clear();
    _transactionDepth = 0;
}

QSqlQuery AppDatabase::exec(const QString &sql, const QVariantList &args)
{
    QSqlQuery q(connection());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw StorageException(q.lastError().text());
    for (const QVariant &arg : args)
        q.addBindValue(arg);
    if (!q.exec())
        throw StorageException(q.lastError().text());
    return q;
}

SqliteStatement &AppDatabase::statement(const QString &sql)
{
    ensureOpen();
    std::shared_ptr<SqliteStatement> &slot = _statements[sql];
    if (!slot) {
        const QVariant handle = QSqlDatabase::database(_connectionName, false).driver()->handle();
        if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
            throw StorageException(QStringLiteral("The local database is not an SQLite connection"));
        try {
            slot = std::make_shared<SqliteStatement>(*static_cast<sqlite3 *const *>(handle.constData()), sql);
        } catch (...) {
            _statements.remove(sql);
            throw;
        }
    }
    return *slot;
}

void AppDatabase::transaction(const std::function<void()> &work, Commit commit)
{
    QSqlDatabase db = connection();
    // The connection commits at FULL (see tune()). SQLite takes a change of level only between
    // transactions, so a cached commit lowers it before its transaction begins and puts it back
    // after it ends: every other transaction, the outbox's among them, still waits for the disk.
    // Where the level cannot be lowered the commit stays durable.
    const bool outermost = _transactionDepth == 0;
    const bool cached = outermost && commit == Commit::Cached && setSynchronous(db, "NORMAL");
    const auto restoreLevel = [&] {
        // A connection left below FULL would commit the outbox without the disk: closed instead,
        // the next statement opens it afresh at FULL.
        if (cached && !setSynchronous(db, "FULL")) {
            db = QSqlDatabase();
            releaseConnection();
            _state = State::NotOpened;
        }
    };
    if (outermost && !db.transaction()) {
        const QString error = db.lastError().text();
        restoreLevel();
        throw StorageException(QStringLiteral("Cannot start a transaction: ") + error);
    }
    ++_transactionDepth;
    try {
        work();
    } catch (...) {
        if (--_transactionDepth == 0) {
            db.rollback();
            restoreLevel();
        }
        throw;
    }
    if (--_transactionDepth > 0)
        return;
    const bool committed = db.commit();
    const QString error = committed ? QString() : db.lastError().text();
    if (!committed)
        db.rollback();
    restoreLevel();
    if (!committed)
        throw StorageException(QStringLiteral("Cannot commit: ") + error);
    ++_committedTransactions;
}

bool AppDatabase::setSynchronous(QSqlDatabase &db, const char *level)
{
    QSqlQuery q(db);
    return q.exec(QStringLiteral("PRAGMA synchronous = %1").arg(QLatin1String(level)));
}

void AppDatabase::throwIfInvalid(const VerificationResult &result)
{
    if (!result.isValid())
        throw StorageException(result.describe());
}

SqliteStatement *AppDatabase::cachedInsertStatement(const TableInfo &table, quint64 present, bool orReplace)
{
    // Looked up after ensureOpen(): reopening the file clears this map.
    ensureOpen();
    const auto found = _insertStatements.find({&table, present, orReplace});
    return found == _insertStatements.end() ? nullptr : found->second;
}

SqliteStatement &AppDatabase::prepareInsertStatement(const TableInfo &table, quint64 present, const QList<BoundSlot> &bound, bool orReplace)
{
    QStringList names;
    QStringList markers;
    for (const BoundSlot &slot : bound) {
        if (!slot.present)
            continue;
        names.append(u'"' + slot.column->name + u'"');
        markers.append(QStringLiteral("?"));
    }
    const QString verb = orReplace ? QStringLiteral("INSERT OR REPLACE INTO") : QStringLiteral("INSERT INTO");
    const QString sql = names.isEmpty() ? QStringLiteral("%1 \"%2\" DEFAULT VALUES").arg(verb, table.name)
                                        : QStringLiteral("%1 \"%2\" (%3) VALUES (%4)")
                                              .arg(verb, table.name, names.join(QStringLiteral(", ")), markers.join(QStringLiteral(", ")));
    SqliteStatement &prepared = statement(sql);
    _insertStatements[{&table, present, orReplace}] = &prepared;
    return prepared;
}

int AppDatabase::updateSlots(const TableInfo &table, const QList<BoundSlot> &bound, const QString &whereSql, const QVariantList &whereArgs)
{
    QStringList assignments;
    for (const BoundSlot &slot : bound) {
        if (slot.present)
            assignments.append(u'"' + slot.column->name + QStringLiteral("\" = ?"));
    }
    if (assignments.isEmpty())
        return 0;
    StatementRun run(statement(QStringLiteral("UPDATE \"%1\" SET %2 WHERE %3").arg(table.name, assignments.join(QStringLiteral(", ")), whereSql)));
    int position = 0;
    for (const BoundSlot &slot : bound) {
        if (slot.present)
            run->bindValue(++position, slot.sqlValue);
    }
    for (const QVariant &arg : whereArgs)
        run->bindValue(++position, arg);
    run->step();
    return run->changes();
}

// Message cache throughput on real temporary SQLite files: one batch save of 10 000 messages, and
// the newest 50 and an older page of 50 of a 100 000-message chat. Each prints the engine's own
// ceiling beside it, measured in the same iterations: the same rows written through the sqlite3 C
// API into a file of the same schema, indexes and settings (one transaction, one prepared
// statement, values ready to bind), and the same select stepped through the C API without building
// records. For the save, `ratio` is our rows per second over the ceiling's (1 would be the
// engine's speed); for a page, `vs_sqlite` is our time over the ceiling's (1 would be the engine's),
// `vs_sqlite_cpu` the same by the thread's CPU time.
#include "core/async/clock.h"
#include "core/database/app_database.h"
#include "core/database/cache_queries.h"
#include "core/database/local_storage_service.h"
#include "core/database/message_row_codec.h"
#include "core/prefs/preferences.h"
#include "frame_times.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include "bench_qt_main.h"

namespace {

// Messages as the service sends them: times in UTC, a sender, one in ten with a reaction.
QList<Message> makeMessages(qint64 firstId, int count)
{
    QList<Message> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        Message m;
        m.id = firstId + i;
        m.senderId = 1 + i % 2;
        m.body = QStringLiteral("message body number %1 with a little text").arg(i);
        m.createdAt = ChatDateTime(QDateTime::fromSecsSinceEpoch(1700000000 + m.id, Qt::UTC));
        m.sendState = SendState::Read;
        m.sender = MessageSender::fromJson(QJsonObject{{QStringLiteral("name"), QStringLiteral("Bea")}});
        if (i % 10 == 0)
            m.reactions = {Reaction{3, QStringLiteral("👍")}};
        out.append(m);
    }
    return out;
}

template <typename T>
T run(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}
void run(QCoro::Task<> task)
{
    QCoro::waitFor(std::move(task));
}

void check(bool ok, sqlite3 *db)
{
    if (!ok)
        qFatal("sqlite3: %s", sqlite3_errmsg(db));
}

// The rows of `messages` as the cache stores them, ready to bind: what the ceiling writes.
struct RawRow {
    QVector<std::optional<QByteArray>> texts; // by column; none: not text
    QVector<std::optional<qint64>> ints;
    QVector<bool> isNull;
};

QList<RawRow> rawRows(const QList<Message> &messages, const QDateTime &syncedAt)
{
    QList<RawRow> rows;
    for (const Message &m : messages) {
        const MessagesCompanion c = MessageRowCodec::toCompanion(m, QStringLiteral("srv_%1").arg(m.id), qint64(1), std::nullopt, m.body, syncedAt);
        RawRow row;
        for (const BoundSlot &slot : c.boundSlots()) {
            if (!slot.column)
                continue;
            const bool null = slot.sqlValue.isNull();
            row.isNull.append(null);
            const bool text = !null && slot.sqlValue.typeId() == QMetaType::QString;
            row.texts.append(text ? std::optional<QByteArray>(slot.sqlValue.toString().toUtf8()) : std::nullopt);
            row.ints.append(!null && !text ? std::optional<qint64>(slot.sqlValue.toLongLong()) : std::nullopt);
        }
        rows.append(row);
    }
    return rows;
}

// A file with the cache's schema, indexes and settings, made by the store itself.
QString preparedFile(const QTemporaryDir &dir)
{
    Preferences prefs(dir.filePath(QStringLiteral("preferences.json")));
    AppDatabase db(prefs, dir.path());
    db.exec(QStringLiteral("SELECT 1"));
    return db.openPath();
}

double rawInsertSeconds(const QString &path, const QList<RawRow> &rows)
{
    sqlite3 *db = nullptr;
    check(sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK, db);
    check(sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr) == SQLITE_OK, db);
    QStringList names;
    QStringList markers;
    for (const ColumnInfo &c : Schema::messages().columns) {
        names.append(c.name);
        markers.append(QStringLiteral("?"));
    }
    const QByteArray sql = QStringLiteral("INSERT OR REPLACE INTO messages (%1) VALUES (%2)").arg(names.join(u','), markers.join(u',')).toUtf8();
    QElapsedTimer clock;
    clock.start();
    sqlite3_stmt *insert = nullptr;
    check(sqlite3_prepare_v2(db, sql.constData(), -1, &insert, nullptr) == SQLITE_OK, db);
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK, db);
    for (const RawRow &row : rows) {
        for (int i = 0; i < row.isNull.size(); ++i) {
            if (row.isNull.at(i))
                sqlite3_bind_null(insert, i + 1);
            else if (row.texts.at(i))
                sqlite3_bind_text(insert, i + 1, row.texts.at(i)->constData(), static_cast<int>(row.texts.at(i)->size()), SQLITE_STATIC);
            else
                sqlite3_bind_int64(insert, i + 1, *row.ints.at(i));
        }
        check(sqlite3_step(insert) == SQLITE_DONE, db);
        sqlite3_reset(insert);
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK, db);
    sqlite3_finalize(insert);
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    sqlite3_close(db);
    return seconds;
}

void BM_SaveBatchOf10000(benchmark::State &state)
{
    const QList<Message> batch = makeMessages(1, 10000);
    const QList<RawRow> raw = rawRows(batch, QDateTime::currentDateTimeUtc());
    double ceilingSeconds = 0;
    double oursSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            QTemporaryDir rawDir;
            ceilingSeconds += rawInsertSeconds(preparedFile(rawDir), raw);
        }
        QTemporaryDir dir;
        Preferences prefs(dir.filePath(QStringLiteral("preferences.json")));
        AppDatabase db(prefs, dir.path());
        SystemClock clock;
        LocalStorageService storage(db, clock);
        db.exec(QStringLiteral("SELECT 1")); // open and create outside the timing
        state.ResumeTiming();
        QElapsedTimer ours;
        ours.start();
        run(storage.saveMessages(ChatRef::conversation(1), batch));
        oursSeconds += static_cast<double>(ours.nsecsElapsed()) / 1e9;
    }
    const double rows = static_cast<double>(state.iterations() * batch.size());
    state.SetItemsProcessed(state.iterations() * batch.size());
    state.counters["rows_per_s"] = rows / oursSeconds;
    state.counters["ceiling_rows_per_s"] = rows / ceilingSeconds;
    state.counters["ratio"] = ceilingSeconds / oursSeconds;
}
BENCHMARK(BM_SaveBatchOf10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// SQLite's own read of the same rows: the same select, prepared once as the store keeps its
// statements, bound, stepped and each column of each row read (a text's bytes, an integer's
// value), no records built.
class RawSelect {
public:
    RawSelect(sqlite3 *db, const QString &sql) : _db(db)
    {
        const QByteArray text = sql.toUtf8();
        check(sqlite3_prepare_v3(db, text.constData(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT, &_select, nullptr) == SQLITE_OK, db);
    }
    ~RawSelect() { sqlite3_finalize(_select); }
    RawSelect(const RawSelect &) = delete;
    RawSelect &operator=(const RawSelect &) = delete;

    // One run with `args` bound in order.
    void run(const QList<QVariant> &args)
    {
        for (int i = 0; i < args.size(); ++i) {
            if (args.at(i).typeId() == QMetaType::QString) {
                const QByteArray text = args.at(i).toString().toUtf8();
                sqlite3_bind_text(_select, i + 1, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_int64(_select, i + 1, args.at(i).toLongLong());
            }
        }
        qint64 bytes = 0;
        int rows = 0;
        while (sqlite3_step(_select) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < sqlite3_column_count(_select); ++c) {
                switch (sqlite3_column_type(_select, c)) {
                case SQLITE_TEXT:
                    bytes += sqlite3_column_bytes(_select, c) + *sqlite3_column_text(_select, c);
                    break;
                case SQLITE_INTEGER:
                    bytes += sqlite3_column_int64(_select, c);
                    break;
                default:
                    break;
                }
            }
        }
        check(sqlite3_reset(_select) == SQLITE_OK, _db);
        sqlite3_clear_bindings(_select);
        if (rows != 50)
            qFatal("the raw select read %d rows", rows);
        benchmark::DoNotOptimize(bytes);
    }

private:
    sqlite3 *_db;
    sqlite3_stmt *_select = nullptr;
};

// One chat of 100 000 cached messages, filled once for the page benchmarks.
struct BigChat {
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("preferences.json"))};
    AppDatabase db{prefs, dir.path()};
    SystemClock clock;
    LocalStorageService storage{db, clock};
    sqlite3 *raw = nullptr;

    BigChat()
    {
        for (int chunk = 0; chunk < 10; ++chunk)
            run(storage.saveMessages(ChatRef::conversation(1), makeMessages(1 + chunk * 10000, 10000)));
        check(sqlite3_open(db.openPath().toUtf8().constData(), &raw) == SQLITE_OK, raw);
    }
    ~BigChat() { sqlite3_close(raw); }
};

BigChat &bigChat()
{
    static BigChat chat;
    return chat;
}

// Most desktops leave TZ unset, the case the page reads are measured in (main() then names the zone
// as the program's does). Read before main() runs.
const bool kTimeZoneSetByCaller = qEnvironmentVariableIsSet("TZ");

template <typename Load>
void pageBenchmark(benchmark::State &state, const QString &sql, const QList<QVariant> &args, Load load)
{
    if (kTimeZoneSetByCaller) {
        state.SkipWithError("TZ is set: run with TZ unset (env -u TZ), as most desktops leave it");
        return;
    }
    BigChat &chat = bigChat();
    RawSelect raw(chat.raw, sql);
    // By the wall clock and by this thread's CPU time, which a shared machine leaves alone.
    double ceilingMs = 0;
    double ceilingCpuMs = 0;
    double oursMs = 0;
    double oursCpuMs = 0;
    for (auto _ : state) {
        QElapsedTimer ours;
        ours.start();
        const double oursCpuStart = FrameTiming::threadCpuMs();
        const QList<Message> page = load(chat.storage);
        oursCpuMs += FrameTiming::threadCpuMs() - oursCpuStart;
        oursMs += static_cast<double>(ours.nsecsElapsed()) / 1e6;
        if (page.size() != 50)
            state.SkipWithError("the page did not hold 50 messages");
        benchmark::DoNotOptimize(page);
        state.PauseTiming();
        QElapsedTimer ceiling;
        ceiling.start();
        const double ceilingCpuStart = FrameTiming::threadCpuMs();
        raw.run(args);
        ceilingCpuMs += FrameTiming::threadCpuMs() - ceilingCpuStart;
        ceilingMs += static_cast<double>(ceiling.nsecsElapsed()) / 1e6;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 50);
    state.counters["ceiling_ms"] = ceilingMs / static_cast<double>(state.iterations());
    state.counters["vs_sqlite"] = oursMs / ceilingMs;
    state.counters["vs_sqlite_cpu"] = oursCpuMs / ceilingCpuMs;
}

void BM_LoadNewest50Of100000(benchmark::State &state)
{
    pageBenchmark(state, CacheQueries::newestMessages(ChatRef::conversation(1)), {1, 50},
                  [](LocalStorageService &storage) { return run(storage.loadLatestMessages(ChatRef::conversation(1), 50)); });
}
BENCHMARK(BM_LoadNewest50Of100000)->Unit(benchmark::kMillisecond);

void BM_LoadOlder50Of100000(benchmark::State &state)
{
    // Half way back through the history.
    const QString anchor = QStringLiteral("srv_50000");
    pageBenchmark(state, CacheQueries::messagesBefore(ChatRef::conversation(1)), {1, anchor, 50},
                  [&anchor](LocalStorageService &storage) { return run(storage.loadMessagesBefore(ChatRef::conversation(1), anchor, 50)); });
}
BENCHMARK(BM_LoadOlder50Of100000)->Unit(benchmark::kMillisecond);

} // namespace

CORVESSA_QT_BENCHMARK_MAIN()

// Message cache throughput on a real temporary SQLite file: one batch save of 10 000 messages,
// and loading the newest 50 of a 100 000-message chat.
#include "core/async/clock.h"
#include "core/database/app_database.h"
#include "core/database/local_storage_service.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QTemporaryDir>

#include "bench_qt_main.h"

namespace {

QList<Message> makeMessages(qint64 firstId, int count)
{
    QList<Message> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        Message m;
        m.id = firstId + i;
        m.senderId = 1 + i % 2;
        m.body = QStringLiteral("message body number %1 with a little text").arg(i);
        m.createdAt = ChatDateTime(QDateTime::fromSecsSinceEpoch(1700000000 + m.id));
        m.status = QStringLiteral("read");
        m.sender = QJsonObject{{QStringLiteral("name"), QStringLiteral("Bea")}};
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

void BM_SaveBatchOf10000(benchmark::State &state)
{
    const QList<Message> batch = makeMessages(1, 10000);
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        AppDatabase db(dir.path());
        SystemClock clock;
        LocalStorageService storage(db, clock);
        db.exec(QStringLiteral("SELECT 1")); // open and create outside the timing
        state.ResumeTiming();
        run(storage.saveMessages(ChatRef::conversation(1), batch));
    }
    state.SetItemsProcessed(state.iterations() * batch.size());
}
BENCHMARK(BM_SaveBatchOf10000)->Unit(benchmark::kMillisecond);

void BM_LoadNewest50Of100000(benchmark::State &state)
{
    QTemporaryDir dir;
    AppDatabase db(dir.path());
    SystemClock clock;
    LocalStorageService storage(db, clock);
    for (int chunk = 0; chunk < 10; ++chunk)
        run(storage.saveMessages(ChatRef::conversation(1), makeMessages(1 + chunk * 10000, 10000)));
    for (auto _ : state) {
        const QList<Message> latest = run(storage.loadLatestMessages(ChatRef::conversation(1), 50));
        benchmark::DoNotOptimize(latest);
    }
    state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(BM_LoadNewest50Of100000)->Unit(benchmark::kMillisecond);

} // namespace

CORVESSA_QT_BENCHMARK_MAIN()

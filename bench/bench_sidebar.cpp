// One inbox event over the sidebar of 1 000 conversations and 200 groups, through the real chat
// session (its cache a temporary SQLite file) to the sidebar's model, as the list source feeds
// it: the chat's entry takes the message, its record moves to its place in the source's list and
// the model moves that one row (`inboxEventMovesOneRow`); a read receipt of the user's last
// message repaints its row (`receiptRepaintsOneRow`). `inboxEventSortingTheLists` is the road
// before rows were placed one at a time: both lists projected from the chats and sorted, handed
// whole to the model, which diffs them. The counters give the model's signals per event and, for
// inbox events, the mean wall-clock split between the session's apply (parse, state and its cache
// transaction, run on this thread before the flush) and the flush that moves the row (`row_us`).
// What the cache write does after its commit is waited for off the clock.
#include "core/async/clock.h"
#include "core/database/app_database.h"
#include "core/database/local_storage_service.h"
#include "core/prefs/preferences.h"
#include "realtime/inbox_event.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QTemporaryDir>

#include "bench_chat_lists.h"
#include "bench_qt_main.h"

namespace {

using BenchChats::kNow;
constexpr qint64 kUser = 1;

// A session over a fresh cache holding the lists, and the sidebar's model over them.
struct Sidebar {
    QTemporaryDir dir;
    SystemClock clock;
    Preferences prefs{dir.filePath(QStringLiteral("preferences.json"))};
    AppDatabase database{prefs, dir.path()};
    LocalStorageService storage{database, clock};
    ChatSession session{storage, kUser, {}};
    std::unique_ptr<BenchChats::SidebarRows> rows;
    qint64 nextMessage = 900000;
    int pendingWrites = 0;
    // Wall-clock time in the session's apply (parse, state, the cache transaction) and in the
    // flush that moves the row.
    qint64 applyNs = 0;
    qint64 flushNs = 0;

    Sidebar()
    {
        session.applyPage(BenchChats::conversations());
        session.applyPage(BenchChats::groups());
        session.changes().flush();
        rows = std::make_unique<BenchChats::SidebarRows>(session, clock);
        QObject::connect(&session, &ChatSession::stored, &session, [this] { --pendingWrites; });
    }

    // The road before: both lists projected and sorted once per flush, handed whole to the model.
    void sortLists()
    {
        QObject::connect(&session.changes(), &ChatChanges::flushed, &rows->model, [this] {
            rows->listed = session.chats().conversations();
            rows->listed.removeIf([](const ConversationSummary &c) { return c.archivedAt.has_value(); });
            sortChatList(rows->listed);
            rows->listedGroups = session.chats().groups();
            sortChatList(rows->listedGroups);
            rows->model.setLists(rows->listed, rows->listedGroups);
            benchmark::DoNotOptimize(SidebarInbox::computeUnreadTotal(rows->listed, rows->listedGroups));
        });
    }

    // A message in a conversation, newer than every other, from the peer or the user.
    void push(qint64 conversationId, qint64 sender)
    {
        const qint64 id = ++nextMessage;
        const QJsonObject message{{"id", id},
                                  {"conversation_id", conversationId},
                                  {"sender_id", sender},
                                  {"body", QStringLiteral("news number %1").arg(id)},
                                  {"created_at", kNow.addSecs(id - 800000).toString(Qt::ISODateWithMs)}};
        ++pendingWrites;
        QElapsedTimer timer;
        timer.start();
        session.applyInbox(*InboxEvent::read(QJsonObject{{"message", message}, {"conversation_id", conversationId}}), kUser);
        applyNs += timer.nsecsElapsed();
        timer.restart();
        session.changes().flush();
        flushNs += timer.nsecsElapsed();
    }
    // Lets the cache writes of the events so far finish, off the clock.
    void drain()
    {
        while (pendingWrites > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
};

void runInboxEvents(benchmark::State &state, Sidebar &s)
{
    const QList<qint64> order = s.rows->quietestFirst();
    int next = 0;
    s.rows->moves = s.rows->repaints = 0;
    s.applyNs = s.flushNs = 0;
    for (auto _ : state) {
        s.push(order.at(next++ % order.size()), 2);
        state.PauseTiming();
        s.drain();
        state.ResumeTiming();
    }
    state.counters["moves_per_event"] = benchmark::Counter(double(s.rows->moves) / double(state.iterations()));
    state.counters["repaints_per_event"] = benchmark::Counter(double(s.rows->repaints) / double(state.iterations()));
    state.counters["apply_us"] = benchmark::Counter(double(s.applyNs) / 1000.0 / double(state.iterations()));
    state.counters["row_us"] = benchmark::Counter(double(s.flushNs) / 1000.0 / double(state.iterations()));
}

void inboxEventMovesOneRow(benchmark::State &state)
{
    Sidebar s;
    s.rows->placeRows();
    runInboxEvents(state, s);
}
// Each event waits for its cache write off the clock: a bounded number keeps the run short.
BENCHMARK(inboxEventMovesOneRow)->Unit(benchmark::kMicrosecond)->Iterations(500);

void inboxEventSortingTheLists(benchmark::State &state)
{
    Sidebar s;
    s.sortLists();
    runInboxEvents(state, s);
}
BENCHMARK(inboxEventSortingTheLists)->Unit(benchmark::kMicrosecond)->Iterations(500);

void receiptRepaintsOneRow(benchmark::State &state)
{
    Sidebar s;
    s.rows->placeRows();
    // Every conversation's last message is the user's own, sent.
    const QList<qint64> chats = s.rows->quietestFirst();
    QHash<qint64, qint64> lastMessage;
    for (const qint64 chat : chats) {
        s.push(chat, kUser);
        lastMessage.insert(chat, s.nextMessage);
    }
    s.drain();
    s.rows->moves = s.rows->repaints = 0;
    int next = 0;
    for (auto _ : state) {
        const qint64 chat = chats.at(next % chats.size());
        // Delivered on the first round, read on the next: each receipt changes the tick.
        const bool read = (next++ / chats.size()) % 2 == 1;
        const QString at = kNow.toString(Qt::ISODateWithMs);
        s.session.applyReceipt(ChatRef::conversation(chat), lastMessage.value(chat), read ? QStringLiteral("read") : QStringLiteral("delivered"), at,
                               read ? std::optional(at) : std::nullopt);
        s.session.changes().flush();
        state.PauseTiming();
        ++s.pendingWrites;
        s.drain();
        state.ResumeTiming();
    }
    state.counters["moves_per_event"] = benchmark::Counter(double(s.rows->moves) / double(state.iterations()));
    state.counters["repaints_per_event"] = benchmark::Counter(double(s.rows->repaints) / double(state.iterations()));
}
// Fewer receipts than two rounds of the chats, so that every one changes a tick and is written.
BENCHMARK(receiptRepaintsOneRow)->Unit(benchmark::kMicrosecond)->Iterations(1000);

} // namespace

CORVESSA_QT_BENCHMARK_MAIN()

// The chat repository's hot paths on the UI thread, over a real temporary SQLite file: the cached
// first window of a 100 000-message chat (what a chat view paints before any request), folding a
// fresh page of 100 into 10 000 cached messages, a page of 100 persisted into a 100 000-message
// chat (each older page and catch-up pull), and a 1 000-row conversation list merged with its
// cache read and sorted.
#include "core/analytics/usage_actions.h"
#include "core/api/api_service.h"
#include "core/async/clock.h"
#include "core/config/env_config.h"
#include "core/database/app_database.h"
#include "core/database/local_storage_service.h"
#include "core/prefs/preferences.h"
#include "core/secure/in_memory_secure_store.h"
#include "data/chats/chat_list_merge.h"
#include "data/chats/chat_list_order.h"
#include "data/chats/chat_read_marks.h"
#include "data/chats/chat_repository.h"
#include "services/video_compression_service.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QTemporaryDir>

#include "bench_qt_main.h"

namespace {

QList<Message> makeMessages(qint64 firstId, int count, qint64 conversationId = 1)
{
    QList<Message> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        Message m;
        m.id = firstId + i;
        m.conversationId = conversationId;
        m.senderId = 1 + i % 2;
        m.body = QStringLiteral("message body number %1 with a little text").arg(i);
        m.createdAt = ChatDateTime(QDateTime::fromSecsSinceEpoch(1700000000 + m.id, Qt::UTC), int(m.id % 1000));
        m.sendState = SendState::Read;
        m.sender = MessageSender::fromJson(QJsonObject{{QStringLiteral("name"), QStringLiteral("Bea")}});
        if (i % 10 == 0)
            m.reactions = {Reaction{3, QStringLiteral("👍")}};
        out.append(m);
    }
    return out;
}

QList<ConversationSummary> makeRows(int count, int secsShift)
{
    QList<ConversationSummary> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        ConversationSummary c;
        c.id = i + 1;
        c.otherUser.id = 10000 + i;
        c.otherUser.name = QStringLiteral("Person %1").arg(i);
        c.lastMessagePreview = QStringLiteral("last words %1").arg(i);
        c.lastMessageAt = QDateTime::fromSecsSinceEpoch(1700000000 + (i * 7919) % 100000 + secsShift, Qt::UTC);
        c.unreadCount = i % 4;
        c.isPinned = i % 97 == 0;
        out.append(c);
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

// A repository over a fresh database file; the REST client is never called.
struct Bench {
    QTemporaryDir dir;
    SystemClock clock;
    EnvConfig env;
    InMemorySecureStore secrets;
    std::unique_ptr<ApiService> api;
    Preferences prefs{dir.filePath(QStringLiteral("preferences.json"))};
    AppDatabase database{prefs, dir.path()};
    LocalStorageService storage{database, clock};
    VideoCompressionService video{QStringList{}, clock};
    UsageActions actions;
    ChatReadMarks marks{clock};
    std::unique_ptr<ChatRepository> repository;

    Bench()
    {
        env.loadFromText(QStringLiteral("API_BASE_URL=http://127.0.0.1:9/api/v1"));
        api = std::make_unique<ApiService>(env, clock, secrets);
        repository = std::make_unique<ChatRepository>(*api, storage, video, actions, marks, [] { return false; }, StorageUrlResolver());
    }
};

void BM_CachedFirstWindowOf100kChat(benchmark::State &state)
{
    Bench b;
    for (int from = 1; from <= 100000; from += 10000)
        run(b.storage.saveMessages(ChatRef::conversation(1), makeMessages(from, 10000)));
    for (auto _ : state) {
        const QList<Message> window = run(b.repository->loadLatestMessages(ChatRef::conversation(1)));
        benchmark::DoNotOptimize(window.size());
    }
}
BENCHMARK(BM_CachedFirstWindowOf100kChat)->Unit(benchmark::kMillisecond);

void BM_MergeHistory10kCachedWith100Fresh(benchmark::State &state)
{
    const QList<Message> cached = makeMessages(1, 10000);
    QList<Message> fresh = makeMessages(9951, 100); // half of it already cached
    for (auto _ : state) {
        const QList<Message> merged = ChatRepository::mergeMessageHistory(cached, fresh);
        benchmark::DoNotOptimize(merged.size());
    }
}
BENCHMARK(BM_MergeHistory10kCachedWith100Fresh)->Unit(benchmark::kMillisecond);

// Half of the page is cached already; only those copies are read back, whatever the chat's length.
void BM_PersistPageOf100Into100kChat(benchmark::State &state)
{
    Bench b;
    for (int from = 1; from <= 100000; from += 10000)
        run(b.storage.saveMessages(ChatRef::conversation(1), makeMessages(from, 10000)));
    const QList<Message> page = makeMessages(99951, 100);
    for (auto _ : state)
        run(b.repository->persistMessages(ChatRef::conversation(1), page));
}
BENCHMARK(BM_PersistPageOf100Into100kChat)->Unit(benchmark::kMillisecond);

// What getConversations does with an answer of 1 000 rows: read the cached rows, merge, sort.
void BM_ListOf1000MergedWithCacheAndSorted(benchmark::State &state)
{
    Bench b;
    run(b.storage.saveConversations(makeRows(1000, 0)));
    const QList<ConversationSummary> fetched = makeRows(1000, 5);
    for (auto _ : state) {
        const QList<ConversationSummary> cached = run(b.storage.loadConversations());
        QList<ConversationSummary> rows = ChatListMerge::withLocalPreview(fetched, cached, b.marks, b.database.storedAccountFileName(), false);
        sortChatList(rows);
        benchmark::DoNotOptimize(rows.size());
    }
}
BENCHMARK(BM_ListOf1000MergedWithCacheAndSorted)->Unit(benchmark::kMillisecond);

} // namespace

CORVESSA_QT_BENCHMARK_MAIN();

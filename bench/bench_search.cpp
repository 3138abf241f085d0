// Search and the pickers over an account of 1 000 conversations and 200 groups, with the cache
// holding none or 100 000 messages (the argument):
// - `pickerKeystroke`: the forward picker's lists (as the cache gives them, loaded once at open)
//   filtered for one keystroke and the chats tab painted; 1 200 rows in all.
// - `answerShown`: a 250-hit search answer of the service normalised, without the hits of hidden
//   chats, and the sidebar's results painted.
// Both are local work that never reads the message cache, so the two arguments must give the same
// time; each must stay under 50 ms. `serviceSearch` is the service's own search (GET /search
// against the stand-in in this process, 100 000 messages in its world), reported apart: the
// service's time is not ours.
#include "core/api/api_service.h"
#include "core/async/clock.h"
#include "core/config/env_config.h"
#include "core/database/app_database.h"
#include "core/database/local_storage_service.h"
#include "core/prefs/preferences.h"
#include "core/secure/in_memory_secure_store.h"
#include "core/session/session_keys.h"
#include "data/chats/hidden/hidden_chat_service.h"
#include "features/search/search_repository.h"
#include "features/search/ui/desktop_sidebar_search_results.h"
#include "features/search/ui/forward_message_screen.h"
#include "features/search/ui/picker_list_page.h"
#include "stand_server.h"
#include "widgets/desktop_typography.h"

#include <QApplication>
#include <QCoroTask>
#include <QJsonArray>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Drives a coroutine to its end from plain code. QCoro::waitFor runs a nested event loop until the
// task is done, so timers and sockets on this thread keep working while the caller blocks, and the
// task's result is returned.
template <typename T>
T finish(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}
void finish(QCoro::Task<> task)
{
    QCoro::waitFor(std::move(task));
}

// The account's cache: the lists and `messages` messages spread over the conversations.
struct Store {
    // Fills the cache before any timing starts. The id ranges stay apart: conversations take 1 to
    // 1000, groups 20000 to 20199 and the other users 10000 to 10999.
    explicit Store(int messages)
    {
        QList<ConversationSummary> conversations;
        for (int i = 0; i < 1000; ++i) {
            ConversationSummary c;
            c.id = i + 1;
            c.otherUser.id = 10000 + i;
            c.otherUser.name = QStringLiteral("Person %1 Mensah").arg(i);
            c.otherUser.phone = QStringLiteral("+23324%1").arg(1000000 + i);
            c.lastMessagePreview = QStringLiteral("See you at the market tomorrow, number %1").arg(i);
            // Scatters the times so that the order by time differs from the order by id. 7919
            // shares no factor with 100000, so the thousand offsets are all different: i = 1 gives
            // 7919, while i = 13 gives 102947 % 100000 = 2947, an older chat with a higher id.
            c.lastMessageAt = QDateTime::fromSecsSinceEpoch(1700000000 + (i * 7919) % 100000, Qt::UTC);
            conversations.append(c);
        }
        finish(storage.saveConversations(conversations));
        QList<GroupSummary> groups;
        for (int i = 0; i < 200; ++i) {
            GroupSummary g;
            g.id = 20000 + i;
            g.name = QStringLiteral("Group %1 of friends").arg(i);
            // Every fifth entry is a channel, which makes 40 channels and 160 groups.
            g.type = i % 5 == 0 ? QStringLiteral("channel") : QStringLiteral("group");
            g.memberCount = 3 + i;
            groups.append(g);
        }
        finish(storage.saveGroups(groups));
        // Whole messages per conversation: 100 000 gives 100 each. The division drops any
        // remainder, so a count under 1000 gives 0 and the loop below writes nothing.
        const int perChat = messages / 1000;
        for (int chat = 1; perChat > 0 && chat <= 1000; ++chat) {
            QList<Message> batch;
            for (int i = 0; i < perChat; ++i) {
                Message m;
                // Ids stay unique across chats while a chat holds at most 1000 messages: chat 1
                // takes 1000 to 1099 and chat 2 starts at 2000. The creation time below is derived
                // from the id, so it rises with it.
                m.id = chat * 1000LL + i;
                m.conversationId = chat;
                m.senderId = 1 + i % 2;
                m.body = QStringLiteral("message %1 about the market").arg(i);
                m.createdAt = ChatDateTime(QDateTime::fromSecsSinceEpoch(1700000000 + m.id, Qt::UTC), 0);
                m.sendState = SendState::Read;
                batch.append(m);
            }
            finish(storage.saveMessages(ChatRef::conversation(chat), batch));
        }
    }

    // Declaration order matters. The preferences and the database take their paths from the
    // directory, and the storage refers to the database and the clock. Destruction runs in
    // reverse, so the directory is removed only after everything that uses it is gone.
    QTemporaryDir dir;
    SystemClock clock;
    Preferences prefs{dir.filePath(QStringLiteral("preferences.json"))};
    AppDatabase database{prefs, dir.path()};
    LocalStorageService storage{database, clock};
};

// Everything up to the loop is setup and is not timed: the store, the screen, the loading of its
// lists and the image. An iteration covers the text change and the painting that follows it.
void pickerKeystroke(benchmark::State &state)
{
    Store store(static_cast<int>(state.range(0)));
    LocalStorageService &storage = store.storage;
    ForwardMessageScreen::Deps deps{.clock = store.clock,
                                    .lists = {.conversations = [&storage] { return storage.loadConversations(); },
                                              .groups = [&storage] { return storage.loadGroups(); }}};
    Message message;
    message.id = 1;
    message.body = QStringLiteral("Hello");
    ForwardMessageScreen screen(deps, {message}, false);
    screen.resize(560, 720);
    screen.show();
    // The lists arrive through coroutines, so events are processed until neither page shows a
    // message. Without this wait the first iterations could measure a page that is still loading.
    while (!screen.chatsPage()->message().isEmpty() || !screen.groupsPage()->message().isEmpty())
        QCoreApplication::processEvents();
    QImage frame(screen.chatsPage()->size(), QImage::Format_ARGB32_Premultiplied);
    // Neighbouring queries differ, also where the cycle wraps from the empty text to "p".
    // QLineEdit emits textChanged only when the text really changes, so a repeated query would
    // filter nothing.
    const QString queries[] = {QStringLiteral("p"), QStringLiteral("pe"), QStringLiteral("per"), QStringLiteral("person 1"), QString()};
    int k = 0;
    for (auto _ : state) {
        screen.searchField()->setText(queries[k++ % 5]);
        frame.fill(Qt::white);
        screen.chatsPage()->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    // The 1000 conversations and 200 groups that Store writes; change it together with those
    // loops.
    state.counters["rows"] = 1200;
}
BENCHMARK(pickerKeystroke)->Arg(0)->Arg(100000)->Unit(benchmark::kMillisecond);

// Builds fifty hits of each of five types, interleaved by i % 5. Ids come both as prefixed
// strings, such as "conversation_5", and as plain numbers, such as 6 for a contact.
QJsonObject answerOf250()
{
    QJsonArray hits;
    for (int i = 0; i < 250; ++i) {
        switch (i % 5) {
        case 0: hits.append(QJsonObject{{"type", "conversation"}, {"id", QStringLiteral("conversation_%1").arg(i)}, {"name", QStringLiteral("Person %1").arg(i)}}); break;
        case 1: hits.append(QJsonObject{{"type", "contact"}, {"id", i}, {"display_name", QStringLiteral("Contact %1").arg(i)}, {"phone", "0241234567"}}); break;
        case 2: hits.append(QJsonObject{{"type", "user"}, {"id", QStringLiteral("user_%1").arg(i)}, {"name", QStringLiteral("User %1").arg(i)}}); break;
        case 3: hits.append(QJsonObject{{"type", "group"}, {"id", i}, {"name", QStringLiteral("Group %1").arg(i)}}); break;
        default:
            hits.append(QJsonObject{{"type", "message"},
                                    {"id", i},
                                    {"conversation_id", i % 40},
                                    {"name", QStringLiteral("Person %1").arg(i % 40)},
                                    {"body", QStringLiteral("We met at the market and talked about the trip, number %1").arg(i)}});
        }
    }
    return {{"results", hits}};
}

void answerShown(benchmark::State &state)
{
    // The cache is there as the program has it; the answer's road never reads it.
    Store store(static_cast<int>(state.range(0)));
    const QJsonObject answer = answerOf250();
    const QList<qint64> hidden{3, 7, 11};
    DesktopSidebarSearchResults results(false);
    results.resize(380, 720);
    results.show();
    QImage frame(results.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // The filtering is timed together with the presentation. The answer is const, so every
        // iteration starts again from all 250 hits.
        results.present(QStringLiteral("market"), HiddenChatService::filterHiddenFromSearchResults(answer, hidden), false);
        frame.fill(Qt::white);
        results.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(answerShown)->Arg(0)->Arg(100000)->Unit(benchmark::kMillisecond);

void serviceSearch(benchmark::State &state)
{
    StandServer server;
    server.start();
    StandChatWorld &chats = server.world().chats();
    StandChatWorld::Chat &chat = chats.conversationBetween(1, 2);
    chats.addMessagesFrom(StandChatWorld::Kind::Conversation, chat.id, 2, 100000);
    SystemClock clock;
    EnvConfig env;
    env.loadFromText(QStringLiteral("API_BASE_URL=") + server.apiBaseUrl());
    InMemorySecureStore secrets;
    // The token must be in the store before the search runs. It is issued by the server's own
    // world for user 1, one of the two members of the filled conversation.
    finish(secrets.write(SessionKeys::authToken, server.world().issueToken(1)));
    ApiService api(env, clock, secrets);
    SearchRepository repository(api);
    for (auto _ : state) {
        const QJsonObject answer = finish(repository.search(std::nullopt, QStringLiteral("market")));
        benchmark::DoNotOptimize(answer.size());
    }
}
BENCHMARK(serviceSearch)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Qt reads the platform when the application object is constructed, so the variable has to be
    // set before that. A value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Comes after the application object, which fonts need, and before the benchmarks, so that
    // loading them is not counted in a measured iteration.
    DesktopTypography::preloadNow();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

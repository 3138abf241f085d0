// Opening a one-to-one chat whose cache holds 100 000 messages, in a 1280 × 720 window, with the
// service holding its answer back (it accepts the connection and never replies): from the click
// to the first painted screen of the newest messages. Reported apart: building the view (the
// cache read of the newest window and the rows made from it) and its first paint (layout of the
// exposed rows and painting). Budget: the two together within 16 ms.
//
// Then the same click on a shown window, with the event loop running for 2 s after it: the
// longest the UI thread went without coming back to the loop (what the user sees as a frozen
// window). Budget: no stall over 16 ms.
//
// Beside it, a chat of 100 cached messages whose newest screen holds one peer message of
// 5 000 000 characters, against the same chat with an ordinary text in its place: the bubble lays
// out a bounded start of the text under "Read more", so both open in about the same time.
#include "core/api/api_service.h"
#include "core/async/clock.h"
#include "core/config/env_config.h"
#include "core/database/app_database.h"
#include "core/database/database_providers.h"
#include "core/database/local_storage_service.h"
#include "core/prefs/preferences.h"
#include "core/providers/core_providers.h"
#include "core/secure/in_memory_secure_store.h"
#include "core/session/session_keys.h"
#include "features/chats/ui/chat_view/chat_view.h"
#include "platform/connectivity/fake_connectivity_source.h"
#include "widgets/desktop_typography.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QImage>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include <time.h>

namespace {

constexpr qint64 kMe = 1;
constexpr qint64 kPeer = 2;
constexpr qint64 kConversation = 1001;
constexpr int kCached = 100'000;
const QSize kWindow(1280, 720);

// `count` messages; the fifth newest is `longBody` when it is given.
QList<Message> cachedHistory(int count, const QString &longBody = {})
{
    QList<Message> out;
    out.reserve(count);
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-60LL * count);
    for (int i = 0; i < count; ++i) {
        Message m;
        m.id = i + 1;
        m.conversationId = kConversation;
        m.senderId = i % 3 == 0 ? kMe : kPeer;
        m.body = QStringLiteral("Message %1 of a long history, with a little text to lay out").arg(i + 1);
        m.createdAt = ChatDateTime(start.addSecs(60LL * i));
        m.sendState = SendState::Read;
        if (i == count - 5 && !longBody.isEmpty()) {
            m.senderId = kPeer;
            m.body = longBody;
        }
        out.append(m);
    }
    return out;
}

// The world the view reads: a signed-in account, its cache on a real SQLite file, and a REST
// client whose service never answers.
struct World {
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    InMemorySecureStore secrets;
    FakeConnectivitySource network;
    QTcpServer silentService;
    EnvConfig env;
    ProviderContainer container;

    explicit World(const QList<Message> &cached)
    {
        prefs.setString(SessionKeys::userPhone, QStringLiteral("0241234567"));
        prefs.setInt(SessionKeys::userId, kMe);
        network.setCurrent({ConnectionKind::Wifi});
        silentService.listen(QHostAddress::LocalHost);
        env.loadFromText(QStringLiteral("API_BASE_URL=http://127.0.0.1:%1/api/v1").arg(silentService.serverPort()));
        container.overrideWithValue(preferencesProvider, prefs);
        container.overrideWithValue(secureStoreProvider, secrets);
        container.overrideWithValue(connectivitySourceProvider, network);
        container.overrideWith(apiServiceProvider, [this](ProviderContainer &c) {
            return std::make_unique<ApiService>(env, c.read(clockProvider), secrets);
        });
        container.overrideWith(appDatabaseProvider, [this](ProviderContainer &) { return std::make_unique<AppDatabase>(prefs, dir.filePath("db")); });
        QCoro::waitFor(container.read(localStorageServiceProvider).saveMessages(ChatRef::conversation(kConversation), cached));
    }
};

ChatViewInputs chatInputs()
{
    ChatViewInputs inputs;
    inputs.conversationId = kConversation;
    inputs.title = QStringLiteral("Ben Sample");
    User peer;
    peer.id = kPeer;
    peer.name = inputs.title;
    inputs.otherUser = peer;
    return inputs;
}

void openCachedChat(benchmark::State &state)
{
    World world(cachedHistory(kCached));
    const ChatViewInputs inputs = chatInputs();
    QImage frame(kWindow, QImage::Format_ARGB32_Premultiplied);
    double buildTotal = 0;
    double paintTotal = 0;
    double worst = 0;
    int runs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        ChatView view(world.container, inputs);
        view.resize(kWindow);
        const double built = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        frame.fill(Qt::white);
        view.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
        const double total = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        if (view.state().messages.isEmpty())
            state.SkipWithError("the cache was not painted in the first frame");
        buildTotal += built;
        paintTotal += total - built;
        worst = std::max(worst, total);
        ++runs;
    }
    state.counters["build_ms"] = buildTotal / runs;
    state.counters["first_paint_ms"] = paintTotal / runs;
    state.counters["worst_click_to_paint_ms"] = worst;
}
BENCHMARK(openCachedChat)->Unit(benchmark::kMillisecond)->Iterations(20);

// The UI thread's own CPU time so far: on a shared machine a stall by the wall clock can be
// another process holding the core.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Stall {
    double wallMs = 0;
    double cpuMs = 0; // the UI thread's CPU time within the longest gap by CPU time
};

// The longest the UI thread is away from the event loop while `duration` passes: a zero timer
// fires on every pass of the loop, so the widest gap between two of its shots is the longest
// stall (paints, timers, finished reads and whatever they set off included).
Stall longestStall(std::chrono::milliseconds duration)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    double lastCpu = threadCpuMs();
    Stall worst;
    const auto beat = [&] {
        const qint64 now = clock.nsecsElapsed();
        const double cpu = threadCpuMs();
        worst.wallMs = std::max(worst.wallMs, static_cast<double>(now - last) / 1e6);
        worst.cpuMs = std::max(worst.cpuMs, cpu - lastCpu);
        last = now;
        lastCpu = cpu;
    };
    QTimer beats;
    beats.setInterval(0);
    QObject::connect(&beats, &QTimer::timeout, beat);
    beats.start();
    while (clock.elapsed() < duration.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    beat();
    return worst;
}

// A shown window, the click, then the loop for 2 s: the cache read, the service's page that never
// comes, the profile refresh and every paint happen as they would on screen.
void openCachedChatAndWait(benchmark::State &state)
{
    World world(cachedHistory(kCached));
    const ChatViewInputs inputs = chatInputs();
    Stall worst;
    double stallTotal = 0;
    int runs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const double cpuAtClick = threadCpuMs();
        auto view = std::make_unique<ChatView>(world.container, inputs);
        view->resize(kWindow);
        view->show();
        const Stall click{static_cast<double>(clock.nsecsElapsed()) / 1e6, threadCpuMs() - cpuAtClick};
        const Stall after = longestStall(std::chrono::seconds(2));
        if (view->state().messages.isEmpty())
            state.SkipWithError("the cache was not shown");
        view.reset();
        QCoreApplication::processEvents();
        const double wall = std::max(click.wallMs, after.wallMs);
        worst.wallMs = std::max(worst.wallMs, wall);
        worst.cpuMs = std::max({worst.cpuMs, click.cpuMs, after.cpuMs});
        stallTotal += wall;
        ++runs;
    }
    state.counters["longest_stall_ms"] = worst.wallMs;
    state.counters["longest_stall_cpu_ms"] = worst.cpuMs;
    state.counters["mean_longest_stall_ms"] = stallTotal / runs;
}
BENCHMARK(openCachedChatAndWait)->Unit(benchmark::kMillisecond)->Iterations(3);

// Argument: the length of the long message (0: an ordinary text in its place).
void openChatHoldingLongText(benchmark::State &state)
{
    const auto length = static_cast<qsizetype>(state.range(0));
    const QString longBody = length > 0 ? QStringLiteral("lorem ipsum dolor sit amet ").repeated(length / 27 + 1).left(length) : QString();
    World world(cachedHistory(100, longBody));
    const ChatViewInputs inputs = chatInputs();
    QImage frame(kWindow, QImage::Format_ARGB32_Premultiplied);
    double worst = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        ChatView view(world.container, inputs);
        view.resize(kWindow);
        frame.fill(Qt::white);
        view.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
        worst = std::max(worst, static_cast<double>(clock.nsecsElapsed()) / 1e6);
        if (view.state().messages.isEmpty())
            state.SkipWithError("the cache was not painted in the first frame");
    }
    state.counters["worst_click_to_paint_ms"] = worst;
}
BENCHMARK(openChatHoldingLongText)->Arg(0)->Arg(5'000'000)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    DesktopTypography::preloadNow();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

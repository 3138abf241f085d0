// Opening a group whose cache holds 10 000 messages from 40 senders (each bubble with its sender
// row), in a 1280 × 720 window, with the service holding its answers back (it accepts the
// connection and never replies).
//
// `openCachedGroup`: from the click to the first painted screen of the newest messages, rendered
// into an image; building the view (the cache read of the newest window and its rows) and the
// first paint reported apart, as means over the clicks after the process's first. Budget: the two
// together within 16 ms.
//
// `firstClickInProcess`: the same click as the first a fresh process makes (this program started
// again for each iteration, its cache written, the database open), after 1 s of idle loop, the
// least a user takes between the signed-in screen's first frame and a click. With `warm_up:1` the
// screen's idle warm-up (`ChatOpenWarmUp`) runs in that second as in the program; with
// `warm_up:0` nothing does (the truly cold case). Budget: within 16 ms, as the later clicks.
//
// `wheelThroughHistory`: the open group scrolled up by the wheel, one notch a frame, until 2 000
// rows went by (older pages come from the cache as the reader nears the top, while the service's
// newest page is still held back). Each frame is the wheel event and the loop's pass: the older
// page read and put in, and the shown window's repaint. Budget: no frame over 16 ms, the worst and
// the 99th percentile.
//
// `onePush`: a member's new message handed to the open group and placed in its list. Budget:
// within 2 ms.
#include "core/api/api_service.h"
#include "core/config/env_config.h"
#include "core/database/app_database.h"
#include "core/database/database_providers.h"
#include "core/database/local_storage_service.h"
#include "core/media/image_loader.h"
#include "core/prefs/preferences.h"
#include "core/providers/core_providers.h"
#include "core/secure/in_memory_secure_store.h"
#include "core/session/session_keys.h"
#include "features/chats/ui/chat_view/chat_view.h"
#include "features/chats/ui/chat_view/chat_view_deps.h"
#include "platform/connectivity/fake_connectivity_source.h"
#include "utils/local_time_zone.h"
#include "widgets/desktop_typography.h"
#include "widgets/history/history_list_widget.h"

#include "frame_times.h"
#include "idle_before_click.h"

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QScrollBar>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr qint64 kMe = 1;
constexpr qint64 kGroup = 501;
constexpr int kCached = 10'000;
constexpr int kSenders = 40;
constexpr int kRowsToScroll = 2'000;
const QSize kGroupWindow(1280, 720);
// Starts this program as the child whose first click is measured; with the second flag it runs
// the signed-in screen's warm-up in its idle second.
constexpr char kFirstClickFlag[] = "--first-click";
constexpr char kWarmUpFlag[] = "--warm-up";

Message groupMessage(qint64 id, const QDateTime &at)
{
    Message m;
    m.id = id;
    m.groupId = kGroup;
    m.senderId = id % 5 == 0 ? kMe : 100 + id % kSenders;
    MessageSender sender;
    sender.name = QStringLiteral("Member %1").arg(m.senderId);
    m.sender = sender;
    m.body = QStringLiteral("Group message %1, with a little text to lay out beside the others").arg(id);
    m.createdAt = ChatDateTime(at);
    m.sendState = SendState::Read;
    return m;
}

QList<Message> groupHistory()
{
    QList<Message> out;
    out.reserve(kCached);
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-60LL * kCached);
    for (int i = 0; i < kCached; ++i)
        out.append(groupMessage(i + 1, start.addSecs(60LL * i)));
    return out;
}

// A signed-in account, its group cache on a real SQLite file, and a service that never answers.
struct GroupWorld {
    QTemporaryDir scratch;
    std::unique_ptr<Preferences> prefs;
    InMemorySecureStore secrets;
    FakeConnectivitySource network;
    QTcpServer silentService;
    EnvConfig env;
    ProviderContainer container;

    GroupWorld()
    {
        prefs = std::make_unique<Preferences>(scratch.path() + QStringLiteral("/prefs.json"));
        prefs->setString(SessionKeys::userPhone, QStringLiteral("0241234567"));
        prefs->setInt(SessionKeys::userId, kMe);
        network.setCurrent({ConnectionKind::Wifi});
        silentService.listen(QHostAddress::LocalHost);
        env.loadFromText(QStringLiteral("API_BASE_URL=http://127.0.0.1:%1/api/v1").arg(silentService.serverPort()));
        container.overrideWithValue(preferencesProvider, *prefs);
        container.overrideWithValue(secureStoreProvider, secrets);
        container.overrideWithValue(connectivitySourceProvider, network);
        container.overrideWith(apiServiceProvider, [this](ProviderContainer &c) { return std::make_unique<ApiService>(env, c.read(clockProvider), secrets); });
        container.overrideWith(appDatabaseProvider,
                               [this](ProviderContainer &) { return std::make_unique<AppDatabase>(*prefs, scratch.path() + QStringLiteral("/db")); });
        QCoro::waitFor(container.read(localStorageServiceProvider).saveMessages(ChatRef::group(kGroup), groupHistory()));
    }

    [[nodiscard]] std::unique_ptr<ChatView> open()
    {
        ChatViewInputs inputs;
        inputs.chat = ChatRef::group(kGroup);
        inputs.title = QStringLiteral("Forty Weavers");
        inputs.memberCount = kSenders + 1;
        auto view = std::make_unique<ChatView>(container.read(chatViewDepsProvider), inputs);
        view->resize(kGroupWindow);
        return view;
    }
};

double msSince(const QElapsedTimer &clock, qint64 startNs)
{
    return static_cast<double>(clock.nsecsElapsed() - startNs) / 1e6;
}

void openCachedGroup(benchmark::State &state)
{
    GroupWorld world;
    QImage frame(kGroupWindow, QImage::Format_ARGB32_Premultiplied);
    // The image stands for the window's backing store, which is there before the click: its
    // pages are touched once here, not in the first click's time.
    frame.fill(Qt::white);
    double buildTotal = 0;
    double paintTotal = 0;
    double worst = 0;
    int runs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<ChatView> view = world.open();
        const double built = msSince(clock, 0);
        frame.fill(Qt::white);
        view->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
        const double total = msSince(clock, 0);
        if (view->state().messages.isEmpty())
            state.SkipWithError("the cache was not painted in the first frame");
        // The process's first click also pays what a process does once (font engines, the
        // services the view reads first): `firstClickInProcess` reports it.
        if (runs++ == 0)
            continue;
        buildTotal += built;
        paintTotal += total - built;
        worst = std::max(worst, total);
    }
    const double later = std::max(runs - 1, 1);
    state.counters["build_ms"] = buildTotal / later;
    state.counters["first_paint_ms"] = paintTotal / later;
    state.counters["worst_click_to_paint_ms"] = worst;
}
BENCHMARK(openCachedGroup)->Unit(benchmark::kMillisecond)->Iterations(20);

// The child's side: the idle second, then the process's first click. Prints one line:
// "first-click <click to paint> <its CPU> <the longest pass of the idle loop's CPU>".
int runFirstClick(bool warmUp)
{
    GroupWorld world;
    // What the signed-in screen made before any click: the chat list's pictures.
    (void)world.container.read(imageLoaderProvider);
    const std::optional<double> longestPassCpu = IdleBeforeClick::run(warmUp, world.container);
    if (!longestPassCpu)
        return 1;
    QImage frame(kGroupWindow, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::white);
    QElapsedTimer clock;
    clock.start();
    const double cpuStart = FrameTiming::threadCpuMs();
    std::unique_ptr<ChatView> view = world.open();
    view->render(&frame);
    const double total = msSince(clock, 0);
    const double cpu = FrameTiming::threadCpuMs() - cpuStart;
    if (view->state().messages.isEmpty())
        return 1;
    std::printf("first-click %.3f %.3f %.3f\n", total, cpu, *longestPassCpu);
    return 0;
}

// Argument: 1 to run the idle warm-up before the click. Each iteration is a fresh process.
void firstClickInProcess(benchmark::State &state)
{
    std::vector<double> clicks;
    std::vector<double> clicksCpu;
    double longestIdlePass = 0;
    for (auto _ : state) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments{QString::fromLatin1(kFirstClickFlag)};
        if (state.range(0) != 0)
            arguments.append(QString::fromLatin1(kWarmUpFlag));
        child.start(QCoreApplication::applicationFilePath(), arguments);
        if (!child.waitForFinished(120'000) || child.exitCode() != 0) {
            state.SkipWithError("the child did not open the group");
            break;
        }
        const QStringList figures = QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed().split(u' ');
        if (figures.size() != 4 || figures.first() != QStringLiteral("first-click")) {
            state.SkipWithError("the child printed no figures");
            break;
        }
        clicks.push_back(figures[1].toDouble());
        clicksCpu.push_back(figures[2].toDouble());
        longestIdlePass = std::max(longestIdlePass, figures[3].toDouble());
    }
    if (clicks.empty())
        return;
    std::sort(clicks.begin(), clicks.end());
    std::sort(clicksCpu.begin(), clicksCpu.end());
    state.counters["first_click_ms"] = FrameTiming::percentile(clicks, 0.5);
    state.counters["worst_first_click_ms"] = clicks.back();
    state.counters["first_click_cpu_ms"] = FrameTiming::percentile(clicksCpu, 0.5);
    state.counters["longest_idle_pass_cpu_ms"] = longestIdlePass;
}
BENCHMARK(firstClickInProcess)->ArgName("warm_up")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

void wheelThroughHistory(benchmark::State &state)
{
    GroupWorld world;
    for (auto _ : state) {
        std::unique_ptr<ChatView> view = world.open();
        view->show();
        QCoreApplication::processEvents();
        QWidget *viewport = view->historyList()->viewport();
        FrameTiming::FrameTimes frames;
        FrameTiming::FrameTimes pageFrames;
        const qsizetype shownAtStart = view->state().messages.size();
        int notches = 0;
        // Scrolled until the pages brought in 2 000 rows above the first screen (a cap of notches
        // ends a run whose paging stopped). The shown window repaints what the wheel moved in the
        // loop's pass, as the screen does; a render of our own besides would paint it twice.
        while (view->state().messages.size() - shownAtStart < kRowsToScroll && notches < 20'000) {
            QElapsedTimer clock;
            clock.start();
            const double cpuStart = FrameTiming::threadCpuMs();
            const long faultsBefore = FrameTiming::threadPageFaults();
            const qsizetype rowsBefore = view->state().messages.size();
            const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
            QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(viewport, &wheel);
            QCoreApplication::processEvents();
            const double cpu = FrameTiming::threadCpuMs() - cpuStart;
            const long faults = FrameTiming::threadPageFaults() - faultsBefore;
            frames.add(msSince(clock, 0), cpu, faults);
            if (view->state().messages.size() != rowsBefore)
                pageFrames.add(msSince(clock, 0), cpu, faults);
            ++notches;
        }
        frames.report(state);
        // The frames in which an older page came in, apart.
        benchmark::UserCounters &counters = state.counters;
        const std::vector<double> pageCpu = pageFrames.cpuSorted();
        counters["page_frames"] = static_cast<double>(pageCpu.size());
        counters["page_frame_cpu_median_ms"] = FrameTiming::percentile(pageCpu, 0.5);
        counters["page_frame_cpu_worst_ms"] = pageCpu.empty() ? 0 : pageCpu.back();
        state.counters["rows_loaded"] = static_cast<double>(view->state().messages.size());
    }
}
BENCHMARK(wheelThroughHistory)->Unit(benchmark::kMillisecond)->Iterations(1);

void onePush(benchmark::State &state)
{
    GroupWorld world;
    std::unique_ptr<ChatView> view = world.open();
    view->show();
    QCoreApplication::processEvents();
    qint64 next = kCached + 1;
    double worst = 0;
    for (auto _ : state) {
        const Message pushed = groupMessage(next, QDateTime::currentDateTimeUtc().addSecs(next));
        ++next;
        QElapsedTimer clock;
        clock.start();
        view->onMessagesAdded({pushed});
        worst = std::max(worst, msSince(clock, 0));
    }
    state.counters["worst_push_ms"] = worst;
}
BENCHMARK(onePush)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program does before its first conversion to local time.
    LocalTimeZone::pin();
    QApplication app(argc, argv);
    DesktopTypography::preloadNow();
    if (argc >= 2 && std::strcmp(argv[1], kFirstClickFlag) == 0)
        return runFirstClick(argc == 3 && std::strcmp(argv[2], kWarmUpFlag) == 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

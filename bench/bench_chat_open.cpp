// Opening a one-to-one chat whose cache holds 1 000 or 100 000 messages, in a 1280 × 720 window,
// with the service holding its answer back (it accepts the connection and never replies).
//
// `openCachedChat`: from the click to the first painted screen of the newest messages, rendered
// into an image. Reported apart: building the view (the cache read of the newest window and the
// rows made from it) and its first paint (layout of the exposed rows and painting). Budget: the
// two together within 16 ms.
//
// `openCachedChatAndWait`: the same click in the chat pane of a window shown before it (the empty
// pane cross-fading out, as in the program), with the event loop running for 2 s after it: the
// end of the first frame the window paints with the messages, and the longest the UI thread went
// without coming back to the loop (what the user sees as a frozen window), the click's own pass
// included. Budget: first paint within 16 ms, no stall over 16 ms.
//
// `firstOpenInProcess`: the same, as the first chat a fresh process opens (its cache on disk, the
// database open, fonts loaded, the window with its empty chat pane shown, as after start-up),
// then a second chat open in the same process.
// Each iteration starts this program again on the cache written once. The click comes after 1 s
// of idle loop, the least a user takes between the chat list's first frame and a click; with
// `warm_up:1` the signed-in screen's idle warm-up (`ChatOpenWarmUp`) runs in that time as in the
// program, with `warm_up:0` nothing does (the truly cold case). Budget: the first open's paint
// within 25 ms.
//
// `inboxEventIntoTheOpenChat`: a peer's message pushed into the open chat of 10 000 cached
// messages, from the inbox event to the frame that paints it (see there). Budget: 1 ms median.
//
// Beside them, a chat of 100 cached messages whose newest screen holds one peer message of
// 5 000 000 characters, against the same chat with an ordinary text in its place: the bubble lays
// out a bounded start of the text under "Read more", so both open in about the same time.
// `scrollChatHoldingLongText`: the same chat with long texts of several kinds (words, emoji, one
// unbroken word, right to left), scrolled through and laid out at another width: the longest
// step. Budget: no step over 16 ms.
#include "core/api/api_service.h"
#include "core/async/clock.h"
#include "core/async/launch.h"
#include "core/config/env_config.h"
#include "core/database/app_database.h"
#include "core/database/database_providers.h"
#include "core/database/local_storage_service.h"
#include "core/media/image_loader.h"
#include "core/prefs/preferences.h"
#include "core/providers/core_providers.h"
#include "core/secure/in_memory_secure_store.h"
#include "core/session/session_keys.h"
#include "features/chats/ui/chat_pane_views.h"
#include "features/chats/ui/chat_view/chat_view.h"
#include "features/chats/ui/chat_view/chat_view_deps.h"
#include "widgets/history/history_list_widget.h"
#include "realtime/inbox_event.h"
#include "platform/connectivity/fake_connectivity_source.h"
#include "platform/fake_taskbar_overlay.h"
#include "platform/fake_tray_icon.h"
#include "platform/fake_window_control.h"
#include "services/shell_providers.h"
#include "shell/chat_main_pane.h"
#include "shell/section_screens.h"
#include "core/theme/theme_service.h"
#include "utils/local_time_zone.h"
#include "widgets/desktop_theme.h"
#include "widgets/desktop_typography.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QScrollBar>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWindow>

#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include "bench_chat_lists.h"
#include "idle_before_click.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include <time.h>

namespace {

constexpr qint64 kMe = 1;
constexpr qint64 kPeer = 2;
constexpr qint64 kConversation = 1001;
const QSize kWindow(1280, 720);
constexpr auto kWatch = std::chrono::seconds(2);
// Starts this program as the child that opens a chat first in its process: the folder of a
// cache written by the parent.
constexpr char kFirstOpenFlag[] = "--first-open-home=";
// With it, the child runs the signed-in screen's warm-up in its idle second before the click.
constexpr char kWarmUpFlag[] = "--warm-up";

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

// The world the view reads: a signed-in account, its cache on a real SQLite file in `home`, and
// a REST client whose service never answers.
struct World {
    QTemporaryDir scratch;
    QString home;
    std::unique_ptr<Preferences> prefs;
    InMemorySecureStore secrets;
    FakeConnectivitySource network;
    QTcpServer silentService;
    EnvConfig env;
    ProviderContainer container;

    // A fresh cache holding `cached`.
    explicit World(const QList<Message> &cached) : World(QString())
    {
        QCoro::waitFor(container.read(localStorageServiceProvider).saveMessages(ChatRef::conversation(kConversation), cached));
    }

    // The cache another process wrote in `existingHome` (a fresh one when empty). With one, the
    // process is made to stand as the program's does when the user first clicks a chat: the
    // database open (the chat list read it) and the REST client past its first request (start-up
    // asked for the profile; a process's first request sets up the network stack).
    explicit World(const QString &existingHome) : home(existingHome.isEmpty() ? scratch.path() : existingHome)
    {
        prefs = std::make_unique<Preferences>(home + QStringLiteral("/prefs.json"));
        prefs->setString(SessionKeys::userPhone, QStringLiteral("0241234567"));
        prefs->setInt(SessionKeys::userId, kMe);
        network.setCurrent({ConnectionKind::Wifi});
        silentService.listen(QHostAddress::LocalHost);
        env.loadFromText(QStringLiteral("API_BASE_URL=http://127.0.0.1:%1/api/v1").arg(silentService.serverPort()));
        container.overrideWithValue(preferencesProvider, *prefs);
        container.overrideWithValue(secureStoreProvider, secrets);
        container.overrideWithValue(connectivitySourceProvider, network);
        container.overrideWith(apiServiceProvider, [this](ProviderContainer &c) {
            return std::make_unique<ApiService>(env, c.read(clockProvider), secrets);
        });
        container.overrideWith(appDatabaseProvider, [this](ProviderContainer &) { return std::make_unique<AppDatabase>(*prefs, home + QStringLiteral("/db")); });
        // The window's platform pieces, as the program installs them: without them the taskbar
        // badge each message updates fails to be made, again at every message.
        container.overrideWith(windowControlProvider, [](ProviderContainer &) { return std::make_unique<FakeWindowControl>(); });
        container.overrideWith(trayIconProvider, [](ProviderContainer &) { return std::make_unique<FakeTrayIcon>(); });
        container.overrideWith(taskbarOverlayProvider, [](ProviderContainer &) { return std::make_unique<FakeTaskbarOverlay>(); });
        if (existingHome.isEmpty())
            return;
        benchmark::DoNotOptimize(QCoro::waitFor(container.read(localStorageServiceProvider).loadConversations()).size());
        launchGuarded(
            [](ApiService &api) -> QCoro::Task<> { co_await api.getProfile(); }(container.read(apiServiceProvider)),
            QStringLiteral("bench: start-up profile"));
        QElapsedTimer settling;
        settling.start();
        while (settling.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
};

ChatViewInputs chatInputs()
{
    ChatViewInputs inputs;
    inputs.chat = ChatRef::conversation(kConversation);
    inputs.title = QStringLiteral("Ben Sample");
    User peer;
    peer.id = kPeer;
    peer.name = inputs.title;
    inputs.otherUser = peer;
    return inputs;
}

// Argument: the number of cached messages.
void openCachedChat(benchmark::State &state)
{
    World world(cachedHistory(static_cast<int>(state.range(0))));
    const ChatViewInputs inputs = chatInputs();
    QImage frame(kWindow, QImage::Format_ARGB32_Premultiplied);
    double buildTotal = 0;
    double paintTotal = 0;
    double worst = 0;
    int runs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        ChatView view(world.container.read(chatViewDepsProvider), inputs);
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
BENCHMARK(openCachedChat)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(20);

// The value `share` of the way up the sorted values (0.5: the median).
double percentile(QList<double> values, double share)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<qsizetype>(share * static_cast<double>(values.size())))];
}
double median(const QList<double> &values)
{
    return percentile(values, 0.5);
}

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
    double cpuMs = 0; // the UI thread's CPU time in the pass that took most of it
};

// The signed-in screen's chat pane in a window shown (and painted) before the click, at the
// chat's size: the click puts the chat's view into it as a click in the chat list does, the empty
// pane cross-fading out, so the first frame is the pane's repaint, as in the program, and not a
// new window's first expose.
class ChatPaneWindow {
public:
    explicit ChatPaneWindow(World &world)
        : _views({.chatView = [&world](const ChatViewInputs &inputs, QWidget *parent) {
              return new ChatView(world.container.read(chatViewDepsProvider), inputs, parent);
          }}),
          _pane(new ChatMainPane(_sections, _views, *world.prefs, false, &_window))
    {
        auto *layout = new QVBoxLayout(&_window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(_pane);
        _window.resize(kWindow);
        _window.show();
        for (int pass = 0; pass < 500 && !(_window.windowHandle() && _window.windowHandle()->isExposed()); ++pass)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
    }

    [[nodiscard]] QWidget &window() { return _window; }
    [[nodiscard]] ChatMainPane &pane() { return *_pane; }

    // The click on the chat's row: its view made and put into the pane.
    ChatView &open()
    {
        ConversationSummary chat;
        chat.id = kConversation;
        chat.otherUser.id = kPeer;
        chat.otherUser.name = chatInputs().title;
        ChatPaneSelection selection;
        selection.conversation = chat;
        _pane->showContent(QStringLiteral("/chats"), selection);
        return *qobject_cast<ChatView *>(_pane->currentView());
    }

    // Back to the empty pane, its cross-fade run out.
    void close()
    {
        _pane->showContent(QStringLiteral("/chats"), {});
        while (_pane->isCrossFading())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
    }

private:
    QWidget _window;
    TitledSectionScreens _sections;
    LiveChatPaneViews _views;
    ChatMainPane *_pane;
};

// Stamps the end of the first frame the window paints with messages: the frame (the top-level
// window's update request, which paints and flushes every dirty widget in one go) in which the
// history's viewport was painted with the chat's messages.
class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget &window, ChatView &view, const QElapsedTimer &clock, double cpuAtClick)
        : _window(window), _view(view), _viewport(*view.historyList()->viewport()), _clock(clock), _cpuAtClick(cpuAtClick)
    {
        window.installEventFilter(this);
        _viewport.installEventFilter(this);
    }
    ~FirstPaintWatch() override
    {
        _window.removeEventFilter(this);
        _viewport.removeEventFilter(this);
    }
    [[nodiscard]] std::optional<double> paintedMs() const { return _paintedMs; }
    [[nodiscard]] double paintedCpuMs() const { return _paintedCpuMs; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (_paintedMs)
            return false;
        if (watched == &_viewport && event->type() == QEvent::Paint && !_view.state().messages.isEmpty())
            _historyPainted = true;
        if (watched != &_window || event->type() != QEvent::UpdateRequest)
            return false;
        static_cast<QObject &>(_window).event(event);
        if (_historyPainted) {
            _paintedMs = static_cast<double>(_clock.nsecsElapsed()) / 1e6;
            _paintedCpuMs = threadCpuMs() - _cpuAtClick;
        }
        return true;
    }

private:
    QWidget &_window;
    ChatView &_view;
    QWidget &_viewport;
    const QElapsedTimer &_clock;
    double _cpuAtClick;
    bool _historyPainted = false;
    std::optional<double> _paintedMs;
    double _paintedCpuMs = 0;
};

struct Opened {
    double firstPaintMs = 0; // click to the first frame painted with messages
    double firstPaintCpuMs = 0; // the UI thread's CPU time in it
    Stall longest;           // the longest pass of the loop, the click's own included
    bool shown = false;      // messages were painted
};

// The click on the chat in the shown pane, then the loop for `duration`: the cache read, the
// service's page that never comes, the profile refresh and every paint happen as they would on
// screen. The loop is run one pass at a time, so the longest pass is the longest stall (paints,
// timers, finished reads and whatever they set off included); the click's own handling counts as
// one pass. The pane goes back to empty afterwards.
Opened openAndWatch(ChatPaneWindow &pane, std::chrono::milliseconds duration)
{
    QElapsedTimer clock;
    clock.start();
    const double cpuAtClick = threadCpuMs();
    Stall worst;
    const auto pass = [&worst](qint64 startNs, qint64 endNs, double startCpu) {
        worst.wallMs = std::max(worst.wallMs, static_cast<double>(endNs - startNs) / 1e6);
        worst.cpuMs = std::max(worst.cpuMs, threadCpuMs() - startCpu);
    };
    Opened out;
    {
        ChatView &view = pane.open();
        FirstPaintWatch painted(pane.window(), view, clock, cpuAtClick);
        pass(0, clock.nsecsElapsed(), cpuAtClick);
        while (clock.elapsed() < duration.count()) {
            const qint64 start = clock.nsecsElapsed();
            const double startCpu = threadCpuMs();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            pass(start, clock.nsecsElapsed(), startCpu);
        }
        out.longest = worst;
        out.shown = painted.paintedMs().has_value() && !view.state().messages.isEmpty();
        out.firstPaintMs = painted.paintedMs().value_or(0);
        out.firstPaintCpuMs = painted.paintedCpuMs();
    }
    pane.close();
    return out;
}

// Argument: the number of cached messages.
void openCachedChatAndWait(benchmark::State &state)
{
    World world(cachedHistory(static_cast<int>(state.range(0))));
    ChatPaneWindow pane(world);
    Opened worst;
    double paintTotal = 0;
    double stallTotal = 0;
    int runs = 0;
    for (auto _ : state) {
        const Opened opened = openAndWatch(pane, kWatch);
        if (!opened.shown)
            state.SkipWithError("the cache was not shown");
        worst.firstPaintMs = std::max(worst.firstPaintMs, opened.firstPaintMs);
        worst.firstPaintCpuMs = std::max(worst.firstPaintCpuMs, opened.firstPaintCpuMs);
        worst.longest.wallMs = std::max(worst.longest.wallMs, opened.longest.wallMs);
        worst.longest.cpuMs = std::max(worst.longest.cpuMs, opened.longest.cpuMs);
        paintTotal += opened.firstPaintMs;
        stallTotal += opened.longest.wallMs;
        ++runs;
    }
    state.counters["first_paint_ms"] = paintTotal / runs;
    state.counters["worst_first_paint_ms"] = worst.firstPaintMs;
    state.counters["worst_first_paint_cpu_ms"] = worst.firstPaintCpuMs;
    state.counters["longest_stall_ms"] = worst.longest.wallMs;
    state.counters["longest_stall_cpu_ms"] = worst.longest.cpuMs;
    state.counters["mean_longest_stall_ms"] = stallTotal / runs;
}
BENCHMARK(openCachedChatAndWait)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The child's side: the first chat open in this process, then a second one. Prints one line:
// "first-open <first paint> <its CPU> <longest stall> <its CPU> <second paint> <its longest stall>".
int runFirstOpen(const QString &home, bool warmUp)
{
    World world(home);
    // What the signed-in screen made before any click: the chat list's pictures and its window.
    (void)world.container.read(imageLoaderProvider);
    ChatPaneWindow pane(world);
    if (!IdleBeforeClick::run(warmUp, world.container, &pane.pane()))
        return 1;
    const Opened first = openAndWatch(pane, kWatch);
    const Opened second = openAndWatch(pane, kWatch);
    if (!first.shown || !second.shown)
        return 1;
    std::printf("first-open %.3f %.3f %.3f %.3f %.3f %.3f\n", first.firstPaintMs, first.firstPaintCpuMs, first.longest.wallMs, first.longest.cpuMs,
                second.firstPaintMs, second.longest.wallMs);
    return 0;
}

// Arguments: the number of cached messages; 1 to run the idle warm-up before the click. Each
// iteration is a fresh process.
void firstOpenInProcess(benchmark::State &state)
{
    World world(cachedHistory(static_cast<int>(state.range(0))));
    QList<double> firstPaints;
    QList<double> firstPaintsCpu;
    double worstStall = 0;
    double worstStallCpu = 0;
    QList<double> laterPaints;
    for (auto _ : state) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments{QString::fromLatin1(kFirstOpenFlag) + world.home};
        if (state.range(1) != 0)
            arguments.append(QString::fromLatin1(kWarmUpFlag));
        child.start(QCoreApplication::applicationFilePath(), arguments);
        if (!child.waitForFinished(120'000) || child.exitCode() != 0) {
            state.SkipWithError("the child did not open the chat");
            break;
        }
        const QStringList figures = QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed().split(u' ');
        if (figures.size() != 7 || figures.first() != QStringLiteral("first-open")) {
            state.SkipWithError("the child printed no figures");
            break;
        }
        firstPaints.append(figures[1].toDouble());
        firstPaintsCpu.append(figures[2].toDouble());
        worstStall = std::max(worstStall, figures[3].toDouble());
        worstStallCpu = std::max(worstStallCpu, figures[4].toDouble());
        laterPaints.append(figures[5].toDouble());
        worstStall = std::max(worstStall, figures[6].toDouble());
    }
    if (firstPaints.isEmpty())
        return;
    state.counters["first_open_paint_ms"] = median(firstPaints);
    state.counters["worst_first_open_paint_ms"] = *std::max_element(firstPaints.cbegin(), firstPaints.cend());
    state.counters["first_open_paint_cpu_ms"] = median(firstPaintsCpu);
    state.counters["second_open_paint_ms"] = median(laterPaints);
    state.counters["longest_stall_ms"] = worstStall;
    state.counters["first_open_stall_cpu_ms"] = worstStallCpu;
}
BENCHMARK(firstOpenInProcess)
    ->ArgNames({"cached", "warm_up"})
    ->ArgsProduct({{1'000, 100'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// Stamps the end of each frame the window paints: the top-level window's update request paints
// and flushes every dirty widget in one go.
class FramePaintWatch : public QObject {
public:
    explicit FramePaintWatch(QWidget &window) : _window(window) { window.installEventFilter(this); }
    ~FramePaintWatch() override { _window.removeEventFilter(this); }
    [[nodiscard]] int frames() const { return _frames; }
    // When the last frame was done: work the program leaves until after it is not part of it.
    [[nodiscard]] std::chrono::steady_clock::time_point lastFrameEnd() const { return _lastFrameEnd; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != &_window || event->type() != QEvent::UpdateRequest)
            return false;
        static_cast<QObject &>(_window).event(event);
        ++_frames;
        _lastFrameEnd = std::chrono::steady_clock::now();
        return true;
    }

private:
    QWidget &_window;
    int _frames = 0;
    std::chrono::steady_clock::time_point _lastFrameEnd;
};

// With the chat open on the newest of its 10 000 cached messages, beside a sidebar of 1 000
// chats and 200 groups, a peer's message pushed to it: from the inbox event to the frame that
// paints its new row at the bottom of the history, with the chat's row moved to the top of the
// sidebar's model on the way (the session's apply and cache transaction, its flush, the view's
// inserted row and the frame). Budget: 1 ms median.
void inboxEventIntoTheOpenChat(benchmark::State &state)
{
    World world(cachedHistory(10'000));
    ChatSession &session = world.container.read(chatSessionProvider);
    QList<ConversationSummary> conversations = BenchChats::conversations();
    ConversationSummary open;
    open.id = kConversation;
    open.otherUser.id = kPeer;
    open.otherUser.name = chatInputs().title;
    open.lastMessageAt = BenchChats::kNow;
    conversations.append(open);
    session.applyPage(conversations);
    session.applyPage(BenchChats::groups());
    session.changes().flush();
    BenchChats::SidebarRows sidebar(session, world.container.read(clockProvider));
    sidebar.placeRows();

    ChatView view(world.container.read(chatViewDepsProvider), chatInputs());
    view.resize(kWindow);
    view.show();
    QElapsedTimer settling;
    settling.start();
    while (settling.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    FramePaintWatch frames(view);

    QList<double> eventToFrameMs;
    const int rowsBefore = static_cast<int>(view.state().messages.size());
    sidebar.moves = 0;
    qint64 nextId = 900'000;
    // Under `valgrind --tool=callgrind --collect-atstart=no` only the pushes are counted.
    CALLGRIND_START_INSTRUMENTATION;
    for (auto _ : state) {
        const qint64 id = ++nextId;
        const QJsonObject message{{"id", id},
                                  {"conversation_id", kConversation},
                                  {"sender_id", kPeer},
                                  {"body", QStringLiteral("news number %1").arg(id)},
                                  {"created_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}};
        const std::optional<InboxEvent> event = InboxEvent::read(QJsonObject{{"message", message}, {"conversation_id", kConversation}});
        const int framesBefore = frames.frames();
        QElapsedTimer clock;
        clock.start();
        const auto pushed = std::chrono::steady_clock::now();
        session.applyInbox(*event, kMe);
        session.changes().flush();
        while (frames.frames() == framesBefore && clock.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        eventToFrameMs.append(std::chrono::duration<double, std::milli>(frames.lastFrameEnd() - pushed).count());
        // The cache write behind the frame, before the next push.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (frames.frames() == framesBefore) {
            state.SkipWithError("no frame was painted for the pushed message");
            break;
        }
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    if (eventToFrameMs.isEmpty())
        return;
    const auto events = static_cast<double>(eventToFrameMs.size());
    state.counters["event_to_frame_ms"] = median(eventToFrameMs);
    state.counters["p95_event_to_frame_ms"] = percentile(eventToFrameMs, 0.95);
    state.counters["rows_added_per_event"] = (static_cast<double>(view.state().messages.size()) - rowsBefore) / events;
    state.counters["list_moves_per_event"] = static_cast<double>(sidebar.moves) / events;
}
BENCHMARK(inboxEventIntoTheOpenChat)->Unit(benchmark::kMillisecond)->Iterations(300);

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
        ChatView view(world.container.read(chatViewDepsProvider), inputs);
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

// A peer's long text of the argument's kind, and its name for the report.
std::pair<QString, const char *> longTextOfKind(int64_t kind)
{
    switch (kind) {
    case 1:
        return {QStringLiteral("lorem ipsum dolor sit amet ").repeated(5'000'000 / 27), "5 MB of words"};
    case 2:
        return {QStringLiteral("😀🎉👍🏽👨‍👩‍👧🇬🇭").repeated(20'000), "100 000 emoji"};
    case 3:
        return {QString(1'000'000, u'w'), "one unbroken 1 MB word"};
    case 4:
        return {QStringLiteral("שלום עולם abc 123 مرحبا بالعالم 😀 ").repeated(5'000'000 / 32), "right to left and mixed"};
    default:
        return {QString(), "an ordinary text"};
    }
}

// Argument: the kind of the long message (0: an ordinary text in its place; see longTextOfKind()).
// The chat of 100 cached messages, opened and painted once, scrolls half a screen a step from
// the newest message to the oldest and back, each step painted with what it set off, at 1280 and
// again at 900 pixels wide (every row laid out anew): the longest step, by the wall clock and in
// the UI thread's CPU time. The long message's first layout falls in a step. The bubble lays out
// a bounded start of the text under "Read more", so every kind scrolls as the ordinary chat does.
// Budget: no step over 16 ms, and within a few ms of the ordinary chat.
void scrollChatHoldingLongText(benchmark::State &state)
{
    const auto [longBody, kindName] = longTextOfKind(state.range(0));
    state.SetLabel(kindName);
    World world(cachedHistory(100, longBody));
    const ChatViewInputs inputs = chatInputs();
    QImage frame(kWindow, QImage::Format_ARGB32_Premultiplied);
    Stall worst;
    int steps = 0;
    for (auto _ : state) {
        ChatView view(world.container.read(chatViewDepsProvider), inputs);
        HistoryListWidget *list = view.historyList();
        QScrollBar *bar = list->verticalScrollBar();
        const auto paintedStep = [&](const auto &move) {
            QElapsedTimer clock;
            clock.start();
            const double cpuBefore = threadCpuMs();
            move();
            frame.fill(Qt::white);
            view.render(&frame);
            QCoreApplication::processEvents();
            const Stall step{static_cast<double>(clock.nsecsElapsed()) / 1e6, threadCpuMs() - cpuBefore};
            worst.wallMs = std::max(worst.wallMs, step.wallMs);
            worst.cpuMs = std::max(worst.cpuMs, step.cpuMs);
            ++steps;
        };
        for (const int width : {kWindow.width(), 900}) {
            view.resize(width, kWindow.height());
            frame.fill(Qt::white);
            view.render(&frame);
            const int half = std::max(1, list->viewport()->height() / 2);
            for (int i = 0; i < 200 && bar->value() > bar->minimum(); ++i)
                paintedStep([&] { bar->setValue(bar->value() - half); });
            if (bar->value() != bar->minimum())
                state.SkipWithError("the history did not scroll to its oldest message");
            for (int i = 0; i < 200 && bar->value() < bar->maximum(); ++i)
                paintedStep([&] { bar->setValue(bar->value() + half); });
        }
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["longest_step_ms"] = worst.wallMs;
    state.counters["longest_step_cpu_ms"] = worst.cpuMs;
    state.counters["steps_per_iteration"] = static_cast<double>(steps) / static_cast<double>(state.iterations());
}
BENCHMARK(scrollChatHoldingLongText)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program's main() does: the cached dates read as local time.
    LocalTimeZone::pin();
    QApplication app(argc, argv);
    DesktopTypography::preloadNow();
    // The program's light theme: its palette, font and scroll bars are what a frame paints.
    DesktopTheme theme;
    theme.apply(ThemeService::getThemeData(AppThemeMode::classicLight));
    if (argc >= 2 && std::strncmp(argv[1], kFirstOpenFlag, std::strlen(kFirstOpenFlag)) == 0)
        return runFirstOpen(QString::fromLocal8Bit(argv[1] + std::strlen(kFirstOpenFlag)), argc == 3 && std::strcmp(argv[2], kWarmUpFlag) == 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

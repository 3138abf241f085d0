// The chat-list sidebar over 1 000 conversations and 200 groups: filtering, joining and sorting
// the lists for a pill change or a keystroke (the model applies the result in place), painting
// one 380 × 720 viewport of rows with the full delegate, and scrolling the whole list frame by
// frame (the worst frame is reported as the counter "worst_ms"), offscreen and on a real window
// (`scrollWholeListOnDisplay`, under xvfb-run with QT_QPA_PLATFORM=xcb: median, p95, p99 and worst).
#include "frame_times.h"

#include "core/async/fake_clock.h"
#include "features/chats/chat_list_filter.h"
#include "features/chats/ui/chat_list_delegate.h"
#include "features/chats/ui/chat_list_model.h"
#include "widgets/desktop_chat_list_view.h"
#include "widgets/desktop_typography.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <benchmark/benchmark.h>

namespace {

// The service sends UTC times, as here.
const QDateTime kNow(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC);

QList<ConversationSummary> conversations()
{
    QList<ConversationSummary> list;
    for (int i = 0; i < 1000; ++i) {
        ConversationSummary c;
        c.id = i + 1;
        c.otherUser.id = 5000 + i;
        c.otherUser.name = QStringLiteral("Person %1 Mensah").arg(i);
        c.otherUser.phone = QStringLiteral("+23320%1").arg(1000000 + i);
        c.otherUser.isOnline = i % 7 == 0;
        // Every third preview carries emoji, as real ones often do.
        c.lastMessagePreview = i % 3 == 0 ? QStringLiteral("Haha 😂 see you at the market tomorrow 👍 %1").arg(i)
                                          : QStringLiteral("See you at the market tomorrow, number %1").arg(i);
        c.lastMessageFromMe = i % 2 == 0;
        c.lastMessageOutgoingStatus = i % 2 == 0 ? std::optional<QString>(QStringLiteral("read")) : std::nullopt;
        c.lastMessageAt = kNow.addSecs(-97LL * ((i * 7919) % 1000));
        c.unreadCount = i % 5 == 0 ? i % 13 : 0;
        c.isPinned = i % 150 == 0;
        if (i % 40 == 0)
            c.archivedAt = kNow;
        if (i % 9 == 0)
            c.labelIds = {3};
        list.append(c);
    }
    return list;
}

QList<GroupSummary> groups()
{
    QList<GroupSummary> list;
    for (int i = 0; i < 200; ++i) {
        GroupSummary g;
        g.id = 20000 + i;
        g.name = QStringLiteral("Group %1 of friends").arg(i);
        g.type = i % 5 == 0 ? QStringLiteral("channel") : QStringLiteral("group");
        g.lastMessagePreview = i % 3 == 0 ? QStringLiteral("🎉 Photos from the weekend %1").arg(i) : QStringLiteral("Photos from the weekend %1").arg(i);
        g.lastMessageAt = kNow.addSecs(-131LL * ((i * 104729) % 1000));
        g.unreadCount = i % 3 == 0 ? 4 : 0;
        list.append(g);
    }
    return list;
}

// The pure step alone: filter, join and sort the whole lists.
void filterJoinSort(benchmark::State &state)
{
    const auto c = conversations();
    const auto g = groups();
    const QSet<qint64> hidden{5, 50, 500};
    const ManualUnreadMarkers markers{{2, 4, 6}, {20001}};
    const QString keys[] = {QStringLiteral("all"), QStringLiteral("unread"), QStringLiteral("groups"), QStringLiteral("label-3")};
    const QString query;
    int k = 0;
    for (auto _ : state) {
        auto refs = ChatListFilter::apply({c, g, hidden, query, keys[k++ % 4], markers});
        benchmark::DoNotOptimize(refs);
    }
}
BENCHMARK(filterJoinSort)->Unit(benchmark::kMicrosecond);

// A pill change as the sidebar makes it: the model filters again and applies the difference.
void pillChange(benchmark::State &state)
{
    FakeClock clock(kNow);
    ChatListModel model(clock);
    model.setLists(conversations(), groups());
    const QString keys[] = {QStringLiteral("all"), QStringLiteral("unread"), QStringLiteral("all"), QStringLiteral("groups")};
    int k = 0;
    for (auto _ : state)
        model.setFilterKey(keys[k++ % 4]);
}
BENCHMARK(pillChange)->Unit(benchmark::kMicrosecond);

// Keystrokes of a typed query narrowing the list by name, phone and preview, then its removal.
void keystroke(benchmark::State &state)
{
    FakeClock clock(kNow);
    ChatListModel model(clock);
    model.setLists(conversations(), groups());
    const QString queries[] = {QStringLiteral("1"), QStringLiteral("12"), QStringLiteral("1"), QString()};
    int k = 0;
    for (auto _ : state)
        model.setQuery(queries[k++ % 4]);
}
BENCHMARK(keystroke)->Unit(benchmark::kMicrosecond);

struct ListWindow {
    explicit ListWindow(bool dark) : clock(kNow), model(clock)
    {
        model.setLists(conversations(), groups());
        view.setModel(&model);
        view.setRowDelegate(new ChatListDelegate(dark, nullptr, &view));
        view.resize(380, 720);
        view.show();
        frame = QImage(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    }
    void paint()
    {
        frame.fill(Qt::white);
        view.viewport()->render(&frame);
    }
    FakeClock clock;
    ChatListModel model;
    DesktopChatListView view;
    QImage frame;
};

void paintViewport(benchmark::State &state)
{
    ListWindow window(state.range(0) != 0);
    window.paint(); // avatars and glyphs are made once
    for (auto _ : state) {
        window.paint();
        benchmark::DoNotOptimize(window.frame.constBits());
    }
}
BENCHMARK(paintViewport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void scrollWholeList(benchmark::State &state)
{
    ListWindow window(false);
    QScrollBar *bar = window.view.verticalScrollBar();
    double worst = 0;
    int frames = 0;
    for (auto _ : state) {
        for (int at = 0; at <= bar->maximum(); at += 24) {
            QElapsedTimer timer;
            timer.start();
            bar->setValue(at);
            window.paint();
            worst = std::max(worst, timer.nsecsElapsed() / 1e6);
            ++frames;
        }
        bar->setValue(0);
    }
    state.counters["worst_ms"] = worst;
    state.counters["frames"] = frames;
}
BENCHMARK(scrollWholeList)->Iterations(2)->Unit(benchmark::kMillisecond);

// The same scroll on a shown window of a real window system, each frame put on the display.
void scrollWholeListOnDisplay(benchmark::State &state)
{
    if (!FrameTiming::onDisplay()) {
        state.SkipWithError("needs an X display: run under xvfb-run with QT_QPA_PLATFORM=xcb");
        return;
    }
    ListWindow window(false);
    FrameTiming::waitUntilExposed(window.view);
    QScrollBar *bar = window.view.verticalScrollBar();
    FrameTiming::FrameTimes frames;
    for (auto _ : state) {
        for (int at = 0; at <= bar->maximum(); at += 24) {
            QElapsedTimer timer;
            timer.start();
            const double cpuStart = FrameTiming::threadCpuMs();
            const long faultsBefore = FrameTiming::threadPageFaults();
            bar->setValue(at);
            FrameTiming::putFrameOnDisplay(*window.view.viewport());
            frames.add(static_cast<double>(timer.nsecsElapsed()) / 1e6, FrameTiming::threadCpuMs() - cpuStart,
                       FrameTiming::threadPageFaults() - faultsBefore);
        }
        bar->setValue(0);
        FrameTiming::putFrameOnDisplay(*window.view.viewport());
    }
    frames.report(state);
}
BENCHMARK(scrollWholeListOnDisplay)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    DesktopTypography::preloadNow();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

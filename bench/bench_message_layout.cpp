// The painted message history over 10 000 mixed messages in a 1280 × 720 window: the first
// frame after the rows are handed over (cold: the exposed rows are prepared, laid out and
// painted), a repaint of the same screen (warm), and a scroll through the whole history in
// 120 px steps, reporting the slowest frame; the same scroll on a real window (`…OnDisplay`, under
// xvfb-run with QT_QPA_PLATFORM=xcb), each frame put on the display. Budgets: a screen within 4 ms
// cold and warm, no scroll frame over 16 ms, p99 within 8 ms on the display.
#include "frame_times.h"

#include "core/media/image_loader.h"
#include "widgets/desktop_typography.h"
#include "widgets/history/history_items_builder.h"
#include "widgets/history/history_list_widget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QJsonObject>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

constexpr qint64 kMe = 7;
constexpr int kMessages = 10000;
const QSize kWindow(1280, 720);

const QStringList kBodies = {
    QStringLiteral("ok"),
    QStringLiteral("See you at *seven* then"),
    QStringLiteral("Have you seen www.x.org? Call me on 0241234567 when you can"),
    QStringLiteral("This is a longer message that wraps over a few lines in the bubble, with _some italic_ words, a ~strike~ "
                   "and `code`, so that the layout has real work to do on every line it breaks."),
    QStringLiteral("Line one\nLine two\nLine three"),
    QStringLiteral("https://news.com/article/2026/01/05/something-happened?ref=0241234567"),
    QStringLiteral("👍😂 emoji and text together 🎉"),
};

QList<Message> mixedMessages()
{
    QList<Message> messages;
    messages.reserve(kMessages);
    const QDateTime start(QDate(2025, 1, 1), QTime(8, 0));
    for (int i = 0; i < kMessages; ++i) {
        Message m;
        m.id = i + 1;
        m.senderId = (i / 3) % 2 == 0 ? kMe : 9;
        m.sender = MessageSender::fromJson(QJsonObject{{"name", "Ama Mensah"}, {"phone", "0241112222"}});
        // Five messages a day, a few minutes apart: clusters and day dividers both occur.
        m.createdAt = ChatDateTime(start.addDays(i / 5).addSecs(240LL * (i % 5)));
        m.body = kBodies[i % kBodies.size()];
        m.sendState = SendState::Sent;
        if (i % 7 == 0)
            m.readAt = m.createdAt;
        if (i % 11 == 0 && i > 0)
            m.replyToId = i;
        if (i % 13 == 0)
            m.reactions = {{9, QStringLiteral("👍")}, {7, QStringLiteral("❤️")}};
        if (i % 97 == 0) {
            m.isDeleted = true;
            m.body.clear();
        }
        if (i % 101 == 0)
            m.isSystem = true;
        if (i % 89 == 0)
            m.parts.add(GroupRef{.groupName = QStringLiteral("Book club"), .bodyPreview = QStringLiteral("Friday at the library")});
        messages.append(m);
    }
    return messages;
}

HistoryBuildOptions options()
{
    HistoryBuildOptions o;
    o.currentUserId = kMe;
    o.today = QDate(2026, 1, 7);
    o.peerName = QStringLiteral("Ama");
    return o;
}

struct Screen {
    ImageLoader images;
    HistoryListWidget list{&images};
    QImage frame{kWindow, QImage::Format_ARGB32_Premultiplied};

    Screen()
    {
        list.resize(kWindow);
        list.show();
    }
    void paint()
    {
        // The chat's background is under the list (the list paints no background of its own), so
        // the frame starts filled with it and render() is kept from filling it a second time.
        frame.fill(0xFFEFEAE2);
        list.viewport()->render(&frame, {}, {}, QWidget::DrawChildren);
        benchmark::DoNotOptimize(frame.constBits());
    }
};

// The time between two frames, when the event loop runs what was put off until after the last
// one (the replaced rows are destroyed then).
void betweenFrames()
{
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
}

const QList<Message> &messages()
{
    static const QList<Message> all = mixedMessages();
    return all;
}

void buildRows(benchmark::State &state)
{
    for (auto _ : state) {
        auto rows = buildHistoryItems(messages(), options());
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(buildRows)->Unit(benchmark::kMillisecond);

void screenCold(benchmark::State &state)
{
    Screen screen;
    for (auto _ : state) {
        state.PauseTiming();
        betweenFrames();
        auto rows = buildHistoryItems(messages(), options());
        state.ResumeTiming();
        screen.list.setItems(std::move(rows));
        screen.paint();
    }
}
BENCHMARK(screenCold)->Unit(benchmark::kMillisecond)->Iterations(30);

void screenWarm(benchmark::State &state)
{
    Screen screen;
    screen.list.setItems(buildHistoryItems(messages(), options()));
    screen.paint();
    for (auto _ : state)
        screen.paint();
}
BENCHMARK(screenWarm)->Unit(benchmark::kMillisecond);

void scrollThroughAll(benchmark::State &state)
{
    Screen screen;
    for (auto _ : state) {
        state.PauseTiming();
        screen.list.setItems(buildHistoryItems(messages(), options()));
        screen.list.verticalScrollBar()->setValue(0);
        betweenFrames();
        state.ResumeTiming();
        double worst = 0;
        double worstCpu = 0;
        int worstCpuAt = 0;
        double total = 0;
        int frames = 0;
        QScrollBar *bar = screen.list.verticalScrollBar();
        // From the top down; the range grows as rows are laid out, so it is read every step.
        for (int value = 0;; value += 120) {
            QElapsedTimer clock;
            clock.start();
            const double cpuStart = FrameTiming::threadCpuMs();
            bar->setValue(value);
            screen.paint();
            const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            const double cpu = FrameTiming::threadCpuMs() - cpuStart;
            worst = std::max(worst, ms);
            if (cpu > worstCpu) {
                worstCpu = cpu;
                worstCpuAt = value;
            }
            total += ms;
            ++frames;
            if (value >= bar->maximum())
                break;
        }
        state.counters["frames"] = frames;
        state.counters["worst_frame_ms"] = worst;
        state.counters["worst_frame_cpu_ms"] = worstCpu;
        state.counters["worst_cpu_frame_at_px"] = worstCpuAt;
        state.counters["mean_frame_ms"] = total / frames;
    }
}
BENCHMARK(scrollThroughAll)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same scroll on a shown window of a real window system: each step repaints the window and
// waits for the X server to take the frame, with the events the loop holds by then.
void scrollThroughAllOnDisplay(benchmark::State &state)
{
    if (!FrameTiming::onDisplay()) {
        state.SkipWithError("needs an X display: run under xvfb-run with QT_QPA_PLATFORM=xcb");
        return;
    }
    ImageLoader images;
    HistoryListWidget list(&images);
    list.resize(kWindow);
    list.show();
    FrameTiming::waitUntilExposed(list);
    for (auto _ : state) {
        state.PauseTiming();
        list.setItems(buildHistoryItems(messages(), options()));
        list.verticalScrollBar()->setValue(0);
        FrameTiming::putFrameOnDisplay(*list.viewport());
        betweenFrames();
        state.ResumeTiming();
        FrameTiming::FrameTimes frames;
        QScrollBar *bar = list.verticalScrollBar();
        for (int value = 0;; value += 120) {
            QElapsedTimer clock;
            clock.start();
            const double cpuStart = FrameTiming::threadCpuMs();
            const long faultsBefore = FrameTiming::threadPageFaults();
            bar->setValue(value);
            FrameTiming::putFrameOnDisplay(*list.viewport());
            frames.add(static_cast<double>(clock.nsecsElapsed()) / 1e6, FrameTiming::threadCpuMs() - cpuStart,
                       FrameTiming::threadPageFaults() - faultsBefore);
            if (value >= bar->maximum())
                break;
        }
        frames.report(state);
    }
}
BENCHMARK(scrollThroughAllOnDisplay)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    // Painting needs the application (fonts, widgets) but no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    DesktopTypography::preloadNow();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

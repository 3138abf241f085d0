// The painted history over 1 000 messages with photos, videos (server thumbnails) and documents
// in a 1280 × 720 window: a scroll through all of them in 120 px steps with the picture cache
// cold (every picture decoded for the first time while scrolling, the event loop running between
// frames as it does on screen) and warm (every picture decoded already). Pictures are decoded by
// the image loader's own threads; a frame only paints what is cached and asks for the rest.
// Budget: no frame over 16 ms. Each frame is timed by the wall clock and by the UI thread's CPU
// time, with the number of times the UI thread slept waiting on another thread; the event loop's
// turns between frames (pictures arriving and the repaints they cause) are timed too. The
// loader's cache memory is reported against its bound.
#include "core/media/image_loader.h"
#include "features/chats/ui/history/history_items_builder.h"
#include "features/chats/ui/history/history_list_widget.h"
#include "widgets/desktop_typography.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <sys/resource.h>

namespace {

constexpr qint64 kMe = 7;
constexpr int kMessages = 1000;
constexpr int kPictures = 60; // distinct photos and thumbnails, shared out over the messages
const QSize kWindow(1280, 720);

// Photos of a camera's size, written once as JPEG files the loader reads like downloaded ones.
const QStringList &pictureFiles()
{
    static QTemporaryDir folder;
    static const QStringList files = [] {
        QStringList out;
        for (int i = 0; i < kPictures; ++i) {
            QImage photo(1600, 1200, QImage::Format_RGB32);
            photo.fill(QColor::fromHsv((i * 37) % 360, 160, 200));
            QPainter painter(&photo);
            painter.fillRect(QRect(0, 800, 1600, 400), QColor::fromHsv((i * 53) % 360, 200, 120));
            painter.end();
            const QString path = folder.filePath(QStringLiteral("photo_%1.jpg").arg(i));
            photo.save(path, "JPEG", 85);
            out.append(path);
        }
        return out;
    }();
    return files;
}

QList<Message> mediaMessages()
{
    QList<Message> messages;
    const QDateTime start(QDate(2025, 1, 1), QTime(8, 0));
    for (int i = 0; i < kMessages; ++i) {
        Message m;
        m.id = i + 1;
        m.senderId = (i / 2) % 2 == 0 ? kMe : 9;
        m.createdAt = ChatDateTime(start.addSecs(600LL * i));
        m.status = QStringLiteral("sent");
        MessageAttachment a;
        a.id = i + 1;
        const QString picture = pictureFiles().at(i % kPictures);
        switch (i % 3) {
        case 0:
            a.url = picture;
            a.isImage = true;
            a.mimeType = QStringLiteral("image/jpeg");
            break;
        case 1:
            a.url = QStringLiteral("https://cdn.example/clip_%1.mp4").arg(i);
            a.thumbnailUrl = picture;
            a.isVideo = true;
            a.mimeType = QStringLiteral("video/mp4");
            break;
        default:
            a.url = QStringLiteral("https://cdn.example/report_%1.pdf").arg(i);
            a.originalName = QStringLiteral("report_%1.pdf").arg(i);
            a.isDocument = true;
            a.mimeType = QStringLiteral("application/pdf");
            a.originalSize = 240 * 1024;
            m.body = QStringLiteral("The figures for week %1").arg(i);
            break;
        }
        m.attachments = {a};
        messages.append(m);
    }
    return messages;
}

const QList<Message> &messages()
{
    static const QList<Message> all = mediaMessages();
    return all;
}

struct Screen {
    ImageLoader images;
    HistoryListWidget list{&images};

    Screen()
    {
        list.resize(kWindow);
        list.show();
        HistoryBuildOptions o;
        o.currentUserId = kMe;
        o.today = QDate(2026, 1, 7);
        list.setItems(buildHistoryItems(messages(), o));
    }
    // Paints the window's backing store now, as the next screen update would. (Rendering into an
    // image of our own besides would paint every frame twice: the shown window repaints as well.)
    void paint() { list.viewport()->repaint(); }
    // Lets the decodes that finished hand their pictures over, as the event loop does between
    // frames on screen.
    static void betweenFrames() { QCoreApplication::processEvents(QEventLoop::AllEvents, 2); }

    // The UI thread's own CPU time: on a shared machine the wall clock also counts the time other
    // processes (and the loader's decoders, when they share the core) held it.
    static double threadCpuMs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    }
    // How often the UI thread has gone to sleep waiting for another thread: the raster engine
    // hands large fills to Qt's thread pool and waits for them, so every wait costs a wake-up.
    static long threadWaits()
    {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_nvcsw;
    }

    struct Pass {
        double worst = 0;
        double total = 0;
        double worstCpu = 0;
        double totalCpu = 0;
        int frames = 0;
        int over16 = 0;
        long waits = 0;
        // The event loop's turns between frames: pictures handed over and the repaints they ask
        // for, which reach the screen as frames of their own.
        double worstBetween = 0;
        double worstBetweenCpu = 0;
    };
    Pass scrollAll()
    {
        Pass pass;
        QScrollBar *bar = list.verticalScrollBar();
        bar->setValue(0);
        for (int value = 0;; value += 120) {
            QElapsedTimer clock;
            clock.start();
            const double cpuStart = threadCpuMs();
            const long waitsStart = threadWaits();
            bar->setValue(value);
            paint();
            const double cpu = threadCpuMs() - cpuStart;
            pass.waits += threadWaits() - waitsStart;
            const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            pass.worst = std::max(pass.worst, ms);
            pass.total += ms;
            pass.worstCpu = std::max(pass.worstCpu, cpu);
            pass.totalCpu += cpu;
            pass.over16 += ms > 16 ? 1 : 0;
            ++pass.frames;
            QElapsedTimer turn;
            turn.start();
            const double turnCpuStart = threadCpuMs();
            betweenFrames();
            pass.worstBetweenCpu = std::max(pass.worstBetweenCpu, threadCpuMs() - turnCpuStart);
            pass.worstBetween = std::max(pass.worstBetween, static_cast<double>(turn.nsecsElapsed()) / 1e6);
            if (value >= bar->maximum())
                break;
        }
        return pass;
    }
    // Scrolls until every picture of the history is decoded.
    void warmUp()
    {
        for (int round = 0; round < 2; ++round) {
            scrollAll();
            QThread::msleep(500);
            betweenFrames();
        }
    }
};

void report(benchmark::State &state, const Screen::Pass &pass, const ImageLoader &images)
{
    state.counters["frames"] = pass.frames;
    state.counters["worst_frame_ms"] = pass.worst;
    state.counters["mean_frame_ms"] = pass.total / pass.frames;
    state.counters["frames_over_16ms"] = pass.over16;
    state.counters["worst_frame_cpu_ms"] = pass.worstCpu;
    state.counters["mean_frame_cpu_ms"] = pass.totalCpu / pass.frames;
    state.counters["ui_waits_per_frame"] = static_cast<double>(pass.waits) / pass.frames;
    state.counters["worst_between_frames_ms"] = pass.worstBetween;
    state.counters["worst_between_frames_cpu_ms"] = pass.worstBetweenCpu;
    state.counters["cache_MiB"] = static_cast<double>(images.cachedBytes()) / (1024.0 * 1024.0);
    state.counters["cache_bound_MiB"] = static_cast<double>(images.cacheLimitBytes()) / (1024.0 * 1024.0);
}

void scrollCacheCold(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Screen screen;
        screen.paint();
        state.ResumeTiming();
        const Screen::Pass pass = screen.scrollAll();
        report(state, pass, screen.images);
    }
}
BENCHMARK(scrollCacheCold)->Unit(benchmark::kMillisecond)->Iterations(1);

void scrollCacheWarm(benchmark::State &state)
{
    Screen screen;
    screen.warmUp();
    for (auto _ : state) {
        const Screen::Pass pass = screen.scrollAll();
        report(state, pass, screen.images);
    }
}
BENCHMARK(scrollCacheWarm)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    DesktopTypography::preloadNow();
    pictureFiles();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The painted history over 1 000 messages with photos, videos (server thumbnails) and documents
// in a 1280 × 720 window: a scroll through all of them in 120 px steps with the picture cache
// cold (every picture decoded for the first time while scrolling, the event loop running between
// frames as it does on screen), warm (every picture decoded already), and with a picture of its
// own in every message, so that decoding runs through the whole scroll and the cache reaches its
// bound (the first two share 60 distinct pictures out over the messages). Pictures are decoded by
// the image loader's own threads; a frame only paints what is cached and asks for the rest.
// Budget: no frame over 16 ms. Each frame is timed by the wall clock and by the UI thread's CPU
// time, with the number of times the UI thread slept waiting on another thread; the repaints the
// event loop makes between frames (for pictures that arrived) are timed too. The loader's cache
// memory is reported against its bound.
#include "core/media/image_loader.h"
#include "widgets/desktop_typography.h"
#include "widgets/history/history_items_builder.h"
#include "widgets/history/history_list_widget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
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

QTemporaryDir &pictureFolder()
{
    static QTemporaryDir folder;
    return folder;
}

// Photos of a camera's size, written once as JPEG files the loader reads like downloaded ones.
const QStringList &pictureFiles()
{
    static const QStringList files = [] {
        QTemporaryDir &folder = pictureFolder();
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

// Whether messages share the distinct pictures out, or every message has a picture of its own
// (a link of its own to one of the files: the cache knows pictures by their path).
enum class Pictures { Shared, OnePerMessage };

QString pictureFor(int message, Pictures pictures)
{
    const QString file = pictureFiles().at(message % kPictures);
    if (pictures == Pictures::Shared)
        return file;
    const QString own = pictureFolder().filePath(QStringLiteral("message_%1.jpg").arg(message));
    if (!QFileInfo::exists(own))
        QFile::link(file, own);
    return own;
}

QList<Message> mediaMessages(Pictures pictures)
{
    QList<Message> messages;
    const QDateTime start(QDate(2025, 1, 1), QTime(8, 0));
    for (int i = 0; i < kMessages; ++i) {
        Message m;
        m.id = i + 1;
        m.senderId = (i / 2) % 2 == 0 ? kMe : 9;
        m.createdAt = ChatDateTime(start.addSecs(600LL * i));
        m.sendState = SendState::Sent;
        MessageAttachment a;
        a.id = i + 1;
        const QString picture = pictureFor(i, pictures);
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

const QList<Message> &messages(Pictures pictures)
{
    static const QList<Message> shared = mediaMessages(Pictures::Shared);
    static const QList<Message> own = mediaMessages(Pictures::OnePerMessage);
    return pictures == Pictures::Shared ? shared : own;
}

// The UI thread's own CPU time: on a shared machine the wall clock also counts the time other
// processes (and the loader's decoders, when they share the core) held it.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}
// How often the UI thread has gone to sleep waiting for another thread: the raster engine
// hands large fills to Qt's thread pool and waits for them, so every wait costs a wake-up.
long threadWaits()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

// The list with the repaints the event loop makes between frames timed: those that pictures
// arriving ask for, each a frame of its own on screen.
class TimedHistoryList : public HistoryListWidget {
public:
    using HistoryListWidget::HistoryListWidget;

    bool timing = false;
    int repaints = 0;
    double worst = 0;
    double worstCpu = 0;
    double totalCpu = 0;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (!timing) {
            HistoryListWidget::paintEvent(event);
            return;
        }
        QElapsedTimer clock;
        clock.start();
        const double cpuStart = threadCpuMs();
        HistoryListWidget::paintEvent(event);
        const double cpu = threadCpuMs() - cpuStart;
        worstCpu = std::max(worstCpu, cpu);
        totalCpu += cpu;
        worst = std::max(worst, static_cast<double>(clock.nsecsElapsed()) / 1e6);
        ++repaints;
    }
};

struct Screen {
    ImageLoader images;
    TimedHistoryList list{&images};

    explicit Screen(Pictures pictures = Pictures::Shared)
    {
        list.resize(kWindow);
        list.show();
        HistoryBuildOptions o;
        o.currentUserId = kMe;
        o.today = QDate(2026, 1, 7);
        list.setItems(buildHistoryItems(messages(pictures), o));
    }
    // Paints the window's backing store now, as the next screen update would. (Rendering into an
    // image of our own besides would paint every frame twice: the shown window repaints as well.)
    void paint() { list.viewport()->repaint(); }
    // Lets the decodes that finished hand their pictures over, as the event loop does between
    // frames on screen.
    static void betweenFrames() { QCoreApplication::processEvents(QEventLoop::AllEvents, 2); }

    struct Pass {
        double worst = 0;
        double total = 0;
        double worstCpu = 0;
        double totalCpu = 0;
        int frames = 0;
        int over16 = 0;
        long waits = 0;
    };
    Pass scrollAll()
    {
        Pass pass;
        list.repaints = 0;
        list.worst = 0;
        list.worstCpu = 0;
        list.totalCpu = 0;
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
            list.timing = true;
            betweenFrames();
            list.timing = false;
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

void report(benchmark::State &state, const Screen::Pass &pass, const Screen &screen)
{
    const ImageLoader &images = screen.images;
    state.counters["frames"] = pass.frames;
    state.counters["worst_frame_ms"] = pass.worst;
    state.counters["mean_frame_ms"] = pass.total / pass.frames;
    state.counters["frames_over_16ms"] = pass.over16;
    state.counters["worst_frame_cpu_ms"] = pass.worstCpu;
    state.counters["mean_frame_cpu_ms"] = pass.totalCpu / pass.frames;
    state.counters["ui_waits_per_frame"] = static_cast<double>(pass.waits) / pass.frames;
    state.counters["arrival_repaints"] = screen.list.repaints;
    state.counters["worst_arrival_repaint_ms"] = screen.list.worst;
    state.counters["worst_arrival_repaint_cpu_ms"] = screen.list.worstCpu;
    state.counters["mean_arrival_repaint_cpu_ms"] = screen.list.repaints > 0 ? screen.list.totalCpu / screen.list.repaints : 0;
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
        report(state, pass, screen);
    }
}
BENCHMARK(scrollCacheCold)->Unit(benchmark::kMillisecond)->Iterations(1);

// Every photo and thumbnail new: the decoders run through the whole scroll, and the cache fills
// past its bound and lets the oldest pictures go.
void scrollEveryPictureNew(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Screen screen(Pictures::OnePerMessage);
        screen.paint();
        state.ResumeTiming();
        const Screen::Pass pass = screen.scrollAll();
        report(state, pass, screen);
    }
}
BENCHMARK(scrollEveryPictureNew)->Unit(benchmark::kMillisecond)->Iterations(1);

void scrollCacheWarm(benchmark::State &state)
{
    Screen screen;
    screen.warmUp();
    for (auto _ : state) {
        const Screen::Pass pass = screen.scrollAll();
        report(state, pass, screen);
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
    messages(Pictures::Shared);
    messages(Pictures::OnePerMessage);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

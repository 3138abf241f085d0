// The shared-media screen of a chat with 2 000 shared items: reading and sorting the service's
// answer (JSON text to the four lists), and scrolling the photo grid of the result frame by
// frame with its pictures (local files, decoded off the UI thread at cell size) while they
// arrive; the worst frame is reported as the counter "worst_ms" (wall clock) and "worst_cpu_ms"
// (the UI thread's own time, which a busy machine does not inflate).
#include "core/media/image_loader.h"
#include "core/providers/core_providers.h"
#include "features/media_gallery/media_gallery_data.h"
#include "features/media_gallery/ui/media_grid_view.h"
#include "widgets/desktop_typography.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

// No API address: file paths stay as written.
const StorageUrlResolver kPathsAsWritten;

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

constexpr int kEntries = 2000;
constexpr int kPictures = 40;

// Pictures on disk for the photo cells, 1024 × 768 like phone photos scaled by the service.
const QTemporaryDir &pictureFolder()
{
    static QTemporaryDir folder;
    static bool made = false;
    if (!made) {
        for (int i = 0; i < kPictures; ++i) {
            QImage picture(1024, 768, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv((i * 37) % 360, 160, 200));
            QPainter p(&picture);
            p.fillRect(0, 500, 1024, 268, Qt::darkGray);
            p.end();
            picture.save(folder.filePath(QStringLiteral("p%1.jpg").arg(i)), "JPG", 85);
        }
        made = true;
    }
    return folder;
}

// The answer as the service words it: messages with a photo, a video, a document, a voice note
// or only a link, the body often holding an address.
QByteArray answerText()
{
    QJsonArray entries;
    for (int i = 0; i < kEntries; ++i) {
        QJsonObject m{{"id", i + 1}, {"sender_id", 2}, {"created_at", "2026-03-14T12:00:00.000000Z"},
                      {"body", QStringLiteral("Look at https://news.example/story/%1, it is great").arg(i % 300)}};
        QJsonArray files;
        switch (i % 5) {
        case 0:
        case 1:
            files.append(QJsonObject{{"id", 50000 + i}, {"url", QUrl::fromLocalFile(pictureFolder().filePath(QStringLiteral("p%1.jpg").arg(i % kPictures))).toString()},
                                     {"mime_type", "image/jpeg"}, {"type", "image"}, {"original_name", QStringLiteral("IMG_%1.jpg").arg(i)}});
            break;
        case 2:
            files.append(QJsonObject{{"id", 50000 + i}, {"url", QStringLiteral("/storage/chat/v%1.mp4").arg(i)}, {"mime_type", "video/mp4"},
                                     {"is_video", true}, {"thumbnail_url", QStringLiteral("/storage/chat/v%1.jpg").arg(i)}});
            break;
        case 3:
            files.append(QJsonObject{{"id", 50000 + i}, {"file_url", QStringLiteral("/storage/chat/r%1.pdf").arg(i)}, {"mime_type", "application/pdf"},
                                     {"shared_as_document", true}});
            break;
        default:
            m.insert("link_previews", QJsonArray{QJsonObject{{"url", QStringLiteral("https://news.example/story/%1").arg(i % 300)}, {"title", "Story"}}});
        }
        m.insert("attachments", files);
        entries.append(m);
    }
    return QJsonDocument(QJsonObject{{"data", entries}}).toJson(QJsonDocument::Compact);
}

void parseAnswer(benchmark::State &state)
{
    const QByteArray text = answerText();
    int images = 0;
    for (auto _ : state) {
        const MediaGalleryData data = parseMediaGalleryList(extractGalleryList(QJsonDocument::fromJson(text).object()), kPathsAsWritten);
        images = static_cast<int>(data.images.size());
        benchmark::DoNotOptimize(data.links.size());
    }
    state.counters["photos"] = images;
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(parseAnswer)->Unit(benchmark::kMillisecond);

void scrollPhotoGrid(benchmark::State &state)
{
    const MediaGalleryData data = parseMediaGalleryList(extractGalleryList(QJsonDocument::fromJson(answerText()).object()), kPathsAsWritten);
    ImageLoader images;
    MediaGridView grid(&images, data.images, false, false);
    grid.resize(600, 720);
    grid.show();
    QImage frame(grid.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar *bar = grid.verticalScrollBar();
    double worst = 0;
    double worstCpu = 0;
    int frames = 0;
    for (auto _ : state) {
        for (int at = 0; at <= bar->maximum(); at += 24) {
            QElapsedTimer timer;
            timer.start();
            const double cpuStart = threadCpuMs();
            bar->setValue(at);
            QCoreApplication::processEvents(); // decoded pictures arrive between frames
            frame.fill(Qt::white);
            grid.viewport()->render(&frame);
            worst = std::max(worst, timer.nsecsElapsed() / 1e6);
            worstCpu = std::max(worstCpu, threadCpuMs() - cpuStart);
            ++frames;
        }
        bar->setValue(0);
    }
    state.counters["worst_ms"] = worst;
    state.counters["worst_cpu_ms"] = worstCpu;
    state.counters["frames"] = frames;
}
BENCHMARK(scrollPhotoGrid)->Iterations(2)->Unit(benchmark::kMillisecond);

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

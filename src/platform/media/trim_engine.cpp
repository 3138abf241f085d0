/*
 * Makes the frames of a trim slider and cuts a range out of a video by running ffmpeg through
 * MediaTool. Both tasks resolve the program first, write into a private directory and check the
 * outcome, throwing with the tool's reason when the run failed. The directory for frames lasts for
 * one call, and its pictures are decoded on a pool thread. Exports share one directory, made at
 * the first export and deleted with the engine, so a result that should last longer must be moved
 * out before then.
 */
#include "platform/media/trim_engine.h"

#include "core/async/clock.h"
#include "core/async/exceptions.h"
#include "platform/media/media_tool_process.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPromise>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>

namespace {

// FFmpeg reads times as seconds with a fraction.
QString trimSeconds(qint64 ms)
{
    // Three decimals are enough to keep each millisecond: 1234 gives "1.234".
    return QString::number(static_cast<double>(ms) / 1000.0, 'f', 3);
}

std::unique_ptr<QTemporaryDir> privateTrimDirectory(const QString &prefix)
{
    // QTemporaryDir fills in the X's and deletes the directory with its contents when it is
    // destroyed, so the holder of the pointer decides how long the files live.
    auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + u'/' + prefix + QStringLiteral("-XXXXXX"));
    if (!dir->isValid())
        throw CorvessaException(QStringLiteral("Could not create a temporary directory: ") + dir->errorString());
    return dir;
}

// Runs on a pool thread: the frames ffmpeg wrote, in order.
QList<QImage> readTrimFrames(const QString &folder)
{
    QList<QImage> frames;
    // The numbers are padded with zeros, so up to 999 frames sort by name in the order they were
    // written: frame_002 comes before frame_010.
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        QImage frame = QImageReader(QDir(folder).filePath(name)).read();
        // A picture that cannot be read is left out, so the list may be shorter than the folder.
        if (!frame.isNull())
            frames.append(frame.convertToFormat(QImage::Format_RGB32));
    }
    return frames;
}

} // namespace

FfmpegTrimEngine::FfmpegTrimEngine(Clock &clock, QString program) : _clock(clock), _program(std::move(program)) {}

// Defined here because the header only declares QTemporaryDir, and deleting _results needs the
// whole type.
FfmpegTrimEngine::~FfmpegTrimEngine() = default;

QCoro::Task<QList<QImage>> FfmpegTrimEngine::thumbnails(QString path, qint64 durationMs, int count, int height)
{
    const QString program = MediaTool::require(_program);
    // Held by the coroutine until it returns or throws, so the files outlive the decoding on the
    // pool thread and are removed after it.
    const std::unique_ptr<QTemporaryDir> folder = privateTrimDirectory(QStringLiteral("corvessa-frames"));
    // One frame every duration/count, starting half a step in so that the first is not black.
    const double perSecond = count * 1000.0 / static_cast<double>(std::max<qint64>(durationMs, 1));
    // Ten frames of a 20000 ms video make perSecond 0.5, passed as "fps=0.500000". The -2 lets
    // ffmpeg choose an even width that keeps the proportions, and -frames:v caps the number
    // written at count.
    const QStringList arguments{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                QStringLiteral("-i"), MediaTool::fileArgument(path), QStringLiteral("-vf"),
                                QStringLiteral("fps=%1,scale=-2:%2").arg(QString::number(perSecond, 'f', 6)).arg(height),
                                QStringLiteral("-frames:v"), QString::number(count), MediaTool::fileArgument(folder->filePath(QStringLiteral("frame_%03d.png")))};
    const MediaToolOutcome run = co_await MediaTool::run(_clock, program, arguments, kThumbnailTimeLimitMs);
    if (!run.succeeded())
        throw CorvessaException(run.failureText());
    // Decoded on a pool thread: a strip of full PNGs is too much for one frame of the UI.
    auto promise = std::make_shared<QPromise<QList<QImage>>>();
    QFuture<QList<QImage>> decoded = promise->future();
    promise->start();
    // The promise is shared because a QPromise can be moved but not copied, while a task kept in a
    // std::function must be copyable. The path is captured as a copy; the directory itself stays
    // with the coroutine.
    QThreadPool::globalInstance()->start([promise, at = folder->path()] {
        promise->addResult(readTrimFrames(at));
        promise->finish();
    });
    QList<QImage> frames = co_await decoded;
    if (frames.isEmpty())
        throw CorvessaException(QStringLiteral("The video has no frames to show"));
    co_return frames;
}

// -t takes a length and not an end time: a range from 5000 to 12500 gives "-ss 5.000" and "-t
// 7.500". The "?" after 0:a:0 lets a source without sound pass. -progress pipe:1 writes key=value
// lines to standard output, which exportRange() hands to progressOf().
QStringList FfmpegTrimEngine::exportArguments(const QString &input, qint64 startMs, qint64 endMs, const QString &output)
{
    // Seeking before the input is fast and, with re-encoding, exact. The frame size is kept
    // (rounded down to even numbers, which the encoder needs); the sound is kept when there is one.
    return {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"),
            QStringLiteral("-ss"), trimSeconds(startMs), QStringLiteral("-i"), MediaTool::fileArgument(input),
            QStringLiteral("-t"), trimSeconds(endMs - startMs), QStringLiteral("-map"), QStringLiteral("0:v:0"), QStringLiteral("-map"), QStringLiteral("0:a:0?"),
            QStringLiteral("-vf"), QStringLiteral("scale=trunc(iw/2)*2:trunc(ih/2)*2"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
            QStringLiteral("-preset"), QStringLiteral("veryfast"), QStringLiteral("-crf"), QStringLiteral("23"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
            QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("128k"), QStringLiteral("-movflags"), QStringLiteral("+faststart"),
            QStringLiteral("-progress"), QStringLiteral("pipe:1"), QStringLiteral("-nostats"), MediaTool::fileArgument(output)};
}

std::optional<double> FfmpegTrimEngine::progressOf(const QByteArray &line, qint64 rangeMs)
{
    static const QByteArray kKey("out_time_us=");
    // The test of the range also keeps the division below from dividing by zero.
    if (!line.startsWith(kKey) || rangeMs <= 0)
        return std::nullopt;
    bool ok = false;
    const qint64 us = line.mid(kKey.size()).toLongLong(&ok);
    if (!ok)
        return std::nullopt; // "N/A" before the first frame
    // The line counts microseconds and the range milliseconds: "out_time_us=2500000" in a range of
    // 10000 is 2500 / 10000, or 0.25. The clamp catches a negative time or one just past the end.
    return std::clamp(static_cast<double>(us) / 1000.0 / static_cast<double>(rangeMs), 0.0, 1.0);
}

QString FfmpegTrimEngine::newResultPath(const QString &source)
{
    // Made once and then reused, so earlier results stay in place while new ones are written.
    if (!_results)
        _results = privateTrimDirectory(QStringLiteral("corvessa-trim"));
    // Drops only the last suffix: "my.clip.mov" gives "my.clip".
    const QString base = QFileInfo(source).completeBaseName();
    // Two exports in one millisecond take the next free one.
    for (qint64 ms = _clock.nowMs();; ++ms) {
        // Both values go into one arg() call, so a "%2" within the source's name is kept as text
        // and not replaced.
        const QString path = _results->filePath(QStringLiteral("%1_%2.mp4").arg(base, QString::number(ms)));
        if (!QFileInfo::exists(path))
            return path;
    }
}

QCoro::Task<QString> FfmpegTrimEngine::exportRange(QString path, qint64 startMs, qint64 endMs, std::function<void(double)> progress)
{
    const QString program = MediaTool::require(_program);
    // Checked before newResultPath(), so an empty or reversed range creates no directory.
    if (endMs <= startMs)
        throw CorvessaException(QStringLiteral("The range is empty"));
    const QString output = newResultPath(path);
    const qint64 rangeMs = endMs - startMs;
    // The reference holds while the tool runs, since progress is a parameter kept in this
    // coroutine's frame. The callback may be empty, hence the test before each call.
    auto readProgress = [&progress, rangeMs](const QByteArray &line) {
        if (const std::optional<double> share = progressOf(line, rangeMs); share && progress)
            progress(*share);
    };
    const MediaToolOutcome run = co_await MediaTool::run(_clock, program, exportArguments(path, startMs, endMs, output), kExportTimeLimitMs, readProgress);
    // The size of a missing file is 0 too, so a run that exits well but leaves no output counts as
    // failed.
    if (!run.succeeded() || QFileInfo(output).size() == 0) {
        // A run that was killed or broke off can leave part of a file behind.
        QFile::remove(output);
        throw CorvessaException(run.succeeded() ? QStringLiteral("the encoder wrote nothing") : run.failureText());
    }
    // The last progress line may stop short of the end, so the full share is sent here, once the
    // file has passed the check.
    if (progress)
        progress(1.0);
    co_return output;
}

/*
 * Turns videos into still pictures, one at a time. A request that passes the checks joins a queue,
 * and a single coroutine empties it: each entry is played through Qt first, then handed to an
 * ffmpeg child process if that gave nothing and a path is set. The picture is scaled on a worker
 * thread and lands in the cache or the failure set before ready() goes out. A generation counter
 * marks answers that clear() made stale, and a shared flag tells the loop that the object is gone.
 */
#include "core/media/video_frame_source.h"

#include "core/media/video_frame_probe.h"

#include "core/async/launch.h"
#include "core/logging/log_categories.h"

#include <QCoroFuture>
#include <QCoroProcess>
#include <QCoroSignal>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent>

#include <chrono>

using namespace std::chrono_literals;

namespace {

constexpr auto kQtDecodeLimit = 8s;
constexpr auto kFfmpegLimit = 15s;

// A source worth handing to a decoder: a web address or an absolute local file. Nothing that
// could read as an ffmpeg option or another protocol gets through.
std::optional<QString> decodableInput(const QString &source)
{
    const QUrl url(source, QUrl::StrictMode);
    if (url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") && !url.host().isEmpty())
        return url.toString(QUrl::FullyEncoded);
    // The explicit "file:" prefix makes ffmpeg take the rest as a path, even when the name
    // contains a colon that could read as a protocol.
    if (QFileInfo(source).isAbsolute() && source.startsWith(QLatin1Char('/')))
        return QStringLiteral("file:") + source;
    return std::nullopt;
}

// Scales the frame until it covers the size, then cuts the overhang evenly from both sides. A
// 1920x1080 frame for 90x90 becomes 160x90, and the crop starts at x = (160 - 90) / 2 = 35. The
// size must not be empty, which request() has checked.
QImage covering(const QImage &frame, QSize size)
{
    if (frame.isNull())
        return {};
    const QImage scaled = frame.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QRect crop((scaled.width() - size.width()) / 2, (scaled.height() - size.height()) / 2, size.width(), size.height());
    return scaled.copy(crop).convertToFormat(QImage::Format_RGB32);
}

} // namespace

VideoFrameSource::VideoFrameSource(QString ffmpeg, MediaOriginPolicy policy, qint64 cacheBytes, QObject *parent)
    : QObject(parent), _ffmpeg(std::move(ffmpeg)), _policy(std::move(policy)), _frames(cacheBytes), _scalers(std::make_unique<QThreadPool>())
{
    // One thread keeps colour conversion, PNG decoding and scaling from running side by side.
    _scalers->setMaxThreadCount(1);
}

VideoFrameSource::~VideoFrameSource()
{
    *_alive = false;
    // The flag is cleared first, so a loop resumed later stops. Then the destructor blocks until
    // the pool's running work has ended.
    _scalers->waitForDone();
}

QImage VideoFrameSource::cached(const QString &source, QSize size) const
{
    const QImage *frame = _frames.object({source, size});
    return frame ? *frame : QImage();
}

bool VideoFrameSource::failed(const QString &source, QSize size) const
{
    return _failed.contains({source, size});
}

// A key is in at most one of the cache, the failures and the queued set, and being in one of them
// makes a repeated call from paint return at once.
void VideoFrameSource::request(const QString &source, QSize size)
{
    const Key key{source, size};
    if (_frames.contains(key) || _failed.contains(key) || _queued.contains(key))
        return;
    // An address that would have to wait for a click counts as failed here, and stays so until
    // clear().
    if (!decodableInput(source) || size.isEmpty() || _policy.judge(source) != MediaOriginPolicy::Verdict::Automatic) {
        _failed.insert(key);
        return;
    }
    _queued.insert(key);
    _queue.push_back(key);
    // A running loop picks up the new entry by itself; starting a second one would decode two
    // videos at once.
    if (!_draining)
        launchGuarded(drain(), QStringLiteral("Video first frames"));
}

void VideoFrameSource::clear()
{
    // The decode in progress is not cancelled. The changed number makes drain() discard its answer
    // when it arrives.
    ++_generation;
    _frames.clear();
    _failed.clear();
    _queued.clear();
    _queue.clear();
}

QCoro::Task<> VideoFrameSource::drain()
{
    _draining = true;
    // The coroutine holds its own share of the flag, so it can still read it after the object is
    // destroyed.
    const std::shared_ptr<bool> alive = _alive;
    while (*alive && !_queue.empty()) {
        // Copied, because pop_front() destroys the entry. The key stays in _queued while it is
        // decoded, so the same request is not queued again.
        const Key key = _queue.front();
        _queue.pop_front();
        const quint64 generation = _generation;
        ++_started;
        const QImage frame = co_await decode(key);
        if (!*alive)
            co_return;
        // A clear() meanwhile: the answer belongs to a world that is gone.
        if (generation != _generation)
            continue;
        _queued.remove(key);
        if (frame.isNull())
            _failed.insert(key);
        else
            _frames.insert(key, new QImage(frame), static_cast<int>(std::min<qint64>(frame.sizeInBytes(), INT_MAX)));
        // Sent after the sets are updated, so a slot that calls cached() or failed() sees the
        // result. A slot may also call request(), whose entry this loop then takes.
        Q_EMIT ready(key.source, key.size);
    }
    _draining = false;
}

// The ffmpeg attempt replaces the Qt one, so when both fail only ffmpeg's reason is logged.
QCoro::Task<QImage> VideoFrameSource::decode(Key key)
{
    FrameAttempt attempt = co_await firstFrameWithQt(key.source);
    if (attempt.frame.isNull() && !_ffmpeg.isEmpty())
        attempt = co_await firstFrameWithFfmpeg(key.source);
    if (attempt.frame.isNull()) {
        qCDebug(lcMedia).noquote() << QStringLiteral("VideoMessagePoster first-frame error: ") + attempt.failure;
        co_return {};
    }
    QFuture<QImage> scaled = QtConcurrent::run(_scalers.get(), [frame = attempt.frame, size = key.size] { return covering(frame, size); });
    co_return co_await scaled;
}

// Two kinds of failure arrive here: no value at all means the time limit passed, while a frame
// without toImage means the probe itself gave up and has a reason.
QCoro::Task<VideoFrameSource::FrameAttempt> VideoFrameSource::firstFrameWithQt(QString source)
{
    const std::optional<QString> input = decodableInput(source);
    if (!input)
        co_return FrameAttempt{{}, QStringLiteral("not a web address or a local file")};
    auto probe = std::make_unique<VideoFrameProbe>(QUrl(*input));
    const std::optional<MultimediaFrame> frame = co_await qCoro(probe.get(), &VideoFrameProbe::finished, kQtDecodeLimit);
    // The reason is copied before the probe goes, and destroying the probe stops its player before
    // the conversion starts.
    const QString failure = probe->failure();
    probe.reset();
    if (!frame)
        co_return FrameAttempt{{}, QStringLiteral("no frame within %1 s").arg(std::chrono::seconds(kQtDecodeLimit).count())};
    if (!frame->toImage)
        co_return FrameAttempt{{}, failure.isEmpty() ? QStringLiteral("the player gave no picture") : failure};
    // The colour conversion of the frame runs beside the UI thread as well.
    QFuture<QImage> converted = QtConcurrent::run(_scalers.get(), [toImage = frame->toImage] { return toImage(); });
    QImage image = co_await converted;
    if (image.isNull())
        co_return FrameAttempt{{}, QStringLiteral("the frame could not be converted to a picture")};
    co_return FrameAttempt{std::move(image), {}};
}

QStringList VideoFrameSource::ffmpegArguments(const QString &input, qint64 positionMs)
{
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                     // The address came in a message: only plain files and the web, never another protocol.
                     QStringLiteral("-protocol_whitelist"), QStringLiteral("file,http,https,tcp,tls")};
    // Placed before "-i", the option seeks in the input instead of decoding and dropping frames up
    // to that point. 100 ms is written as "0.100"; at 0 it is left out.
    if (positionMs > 0)
        args << QStringLiteral("-ss") << QString::number(positionMs / 1000.0, 'f', 3);
    args << QStringLiteral("-i") << input << QStringLiteral("-frames:v") << QStringLiteral("1") << QStringLiteral("-f") << QStringLiteral("image2pipe")
         << QStringLiteral("-vcodec") << QStringLiteral("png") << QStringLiteral("pipe:1");
    return args;
}

QCoro::Task<VideoFrameSource::FrameAttempt> VideoFrameSource::firstFrameWithFfmpeg(QString source)
{
    const std::optional<QString> input = decodableInput(source);
    if (!input)
        co_return FrameAttempt{{}, QStringLiteral("not a web address or a local file")};
    QString failure;
    // A clip shorter than the seek gives no frame there: then the very first one.
    for (const qint64 position : {kSeekToMs, qint64(0)}) {
        QProcess process;
        process.setProgram(_ffmpeg);
        process.setArguments(ffmpegArguments(*input, position));
        // Program and arguments are passed separately, without a shell, so blanks or quotes in the
        // input need no escaping.
        process.start();
        const bool finished = co_await qCoro(process).waitForFinished(kFfmpegLimit);
        if (!finished) {
            process.kill();
            // Gives the killed process a moment to end before the QProcess is destroyed. A timeout
            // leaves the loop, as a second run from the start could cost the full limit again.
            co_await qCoro(process).waitForFinished(1s);
            failure = QStringLiteral("ffmpeg gave no frame within %1 s").arg(std::chrono::seconds(kFfmpegLimit).count());
            break;
        }
        const QByteArray png = process.readAllStandardOutput();
        // An exit code of 0 is not enough: a seek past the end can succeed with no output, and
        // then the next position is tried.
        if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 && !png.isEmpty()) {
            QFuture<QImage> decoded = QtConcurrent::run(_scalers.get(), [png] { return QImage::fromData(png, "PNG"); });
            QImage image = co_await decoded;
            if (!image.isNull())
                co_return FrameAttempt{std::move(image), {}};
        }
        // ffmpeg says why on its error output; its last line is the cause.
        const QStringList said = QString::fromUtf8(process.readAllStandardError()).trimmed().split(u'\n', Qt::SkipEmptyParts);
        failure = said.isEmpty() ? QStringLiteral("ffmpeg exited with code %1").arg(process.exitCode()) : said.last().trimmed();
    }
    co_return FrameAttempt{{}, failure};
}

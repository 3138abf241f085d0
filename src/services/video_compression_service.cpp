/*
 * Shrinks a video below a byte limit before upload by running FFmpeg as a child process, and turns
 * server limits and upload errors into values for the screens. A job takes the lock, returns a
 * small file untouched, looks up an encoder, tries 720p and, if that is still too big, 480p. An
 * attempt yields either a new file in the temporary directory or the input path itself, so paths
 * are compared before anything is deleted. The service can be destroyed while a coroutine is
 * suspended, so jobs check a QPointer before they use members again.
 */
#include "services/video_compression_service.h"

#include "core/async/async_mutex.h"
#include "core/async/clock.h"
#include "core/async/launch.h"
#include "core/logging/log_categories.h"
#include "platform/media/media_tool_process.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>

namespace {

// One decimal, for the debug lines only: 8,388,608 bytes give "8.0".
QString mebibytes(qint64 bytes)
{
    return QString::number(static_cast<double>(bytes) / 1048576.0, 'f', 1);
}

// Thrown by a job whose service closed while it waited: its temporary directory is gone.
void throwIfClosed(const QPointer<VideoCompressionService> &self)
{
    if (!stillAlive(self))
        throw CorvessaException(QStringLiteral("Video compression was closed"));
}

// A result or a failed attempt's output is ours to delete; the caller's file never is.
void removeUnlessInput(const QString &file, const QString &input)
{
    // ffmpegCompress returns the same string when it keeps the input, so comparing the text is
    // enough.
    if (file != input)
        QFile::remove(file);
}

// Takes the part after the last dot, so "clip.final.MOV" gives "mov" and matches the lower-case
// kAlwaysReplace list.
QString lowerSuffix(const QString &path)
{
    return QFileInfo(path).suffix().toLower();
}

} // namespace

// The message carries the rounded figure from maxMB, while _maxBytes keeps the exact limit.
VideoTooLargeException::VideoTooLargeException(qint64 maxBytes)
    : CorvessaException(QStringLiteral("This video is still too large to post (max %1 MB). Try a shorter clip.").arg(maxMB(maxBytes))),
      _maxBytes(maxBytes)
{
}

int VideoTooLargeException::maxMB(qint64 maxBytes)
{
    // 1,572,864 bytes are 1.5 and round to 2.
    const double mb = std::round(static_cast<double>(maxBytes) / 1048576.0); // std::round: half away from zero
    // Clamping before the cast keeps a huge limit from overflowing int, and a limit of 0 is shown
    // as 1 MB.
    return static_cast<int>(std::clamp(mb, 1.0, 999.0));
}

FfmpegNotFoundException::FfmpegNotFoundException()
    : CorvessaException(QStringLiteral("Can't compress this video (FFmpeg not found). Install FFmpeg or try a shorter clip."))
{
}

// The clock is held by reference and must outlive the service.
VideoCompressionService::VideoCompressionService(QStringList encoderCandidates, Clock &clock, QObject *parent)
    : QObject(parent), _candidates(std::move(encoderCandidates)), _clock(clock), _jobs(std::make_shared<AsyncMutex>())
{
}

// Defined here because the header only forward-declares QTemporaryDir, and unique_ptr needs the
// complete type to delete it. Deleting it also removes the directory with any results still
// inside.
VideoCompressionService::~VideoCompressionService() = default;

// findFfmpeg stops at the first candidate that works, so a copy beside the program wins over one
// on PATH. Needs a running QCoreApplication for the directory.
QStringList VideoCompressionService::defaultEncoderCandidates()
{
    const QString beside = QCoreApplication::applicationDirPath();
    return {beside + QStringLiteral("/ffmpeg"), beside + QStringLiteral("/ffmpeg/ffmpeg"), QStringLiteral("ffmpeg")};
}

QStringList VideoCompressionService::ffmpegArguments(const QString &input, int height, const QString &output)
{
    // Chooses the bit rate caps: at 480p, 800k video plus 96k audio bounds a minute to roughly
    // 896,000 * 60 / 8 = 6.7 million bytes, against about 15.7 million at 720p.
    const bool small = height <= 480;
    // Each argument is its own list entry, so paths with spaces need no quoting. -nostdin and -y
    // keep the child from waiting for an answer nobody can type. In the scale filter, -2 derives
    // an even width from the height, as the usual H.264 pixel format requires: 1920x1080 at 720
    // becomes 1280x720. +faststart puts the index at the front, so playback can begin before the
    // whole file has arrived.
    return {QStringLiteral("-hide_banner"),
            QStringLiteral("-loglevel"),
            QStringLiteral("error"),
            QStringLiteral("-nostdin"),
            QStringLiteral("-y"),
            QStringLiteral("-i"),
            input,
            QStringLiteral("-c:v"),
            QStringLiteral("libx264"),
            QStringLiteral("-preset"),
            QStringLiteral("veryfast"),
            QStringLiteral("-crf"),
            QStringLiteral("23"),
            QStringLiteral("-maxrate"),
            small ? QStringLiteral("800k") : QStringLiteral("2000k"),
            QStringLiteral("-bufsize"),
            small ? QStringLiteral("1600k") : QStringLiteral("4000k"),
            QStringLiteral("-vf"),
            QStringLiteral("scale=-2:%1:force_original_aspect_ratio=decrease:force_divisible_by=2").arg(height),
            QStringLiteral("-c:a"),
            QStringLiteral("aac"),
            QStringLiteral("-b:a"),
            QStringLiteral("96k"),
            QStringLiteral("-ac"),
            QStringLiteral("2"),
            QStringLiteral("-movflags"),
            QStringLiteral("+faststart"),
            output};
}

QString VideoCompressionService::outputDirectory() const
{
    return _outputDir ? _outputDir->path() : QString();
}

QCoro::Task<QString> VideoCompressionService::compressVideo(QString path, qint64 maxBytes, qint64 thresholdBytes)
{
    // The mutex hands over in call order, so jobs run one after another as they were asked for,
    // and a failed job releases it like a successful one.
    QPointer<VideoCompressionService> self(this);
    // This copy keeps the mutex alive in the coroutine frame if the service is destroyed while the
    // job waits or runs; `guard` is declared later and so releases it before the copy goes.
    const std::shared_ptr<AsyncMutex> jobs = _jobs;
    co_await jobs->lock();
    AsyncMutex::Guard guard(*jobs);
    // Must come before the next call, which uses `this`.
    throwIfClosed(self);
    // Awaited here so that `guard` holds the lock until the whole job has ended.
    co_return co_await compressVideoUnlocked(std::move(path), maxBytes, thresholdBytes);
}

// Expects the caller to hold the job lock; the lazily created directory and the encoder search
// rely on one job at a time.
QCoro::Task<QString> VideoCompressionService::compressVideoUnlocked(QString path, qint64 maxBytes, qint64 thresholdBytes)
{
    QPointer<VideoCompressionService> self(this);
    const QFileInfo info(path);
    if (!info.exists())
        co_return path;
    const qint64 size = info.size();
    qCDebug(lcMedia).noquote() << QStringLiteral("🎥 Compress video: %1MB").arg(mebibytes(size));
    // With the chat values (threshold 8 MiB, limit 10 MiB) a 5 MiB file is returned as it is,
    // while a 9 MiB file goes on to the encoder although it already fits. A size of 0 also goes
    // on.
    if (size > 0 && size <= thresholdBytes) {
        if (size <= maxBytes)
            co_return path;
        throw VideoTooLargeException(maxBytes);
    }

    const std::optional<QString> encoder = co_await resolveFfmpeg();
    throwIfClosed(self);
    // Without an encoder, a file within the limit can still be uploaded as it is; only one above
    // it has to fail.
    if (!encoder) {
        if (size > maxBytes)
            throw FfmpegNotFoundException();
        qCDebug(lcMedia).noquote() << QStringLiteral("⚠️ FFmpeg not found — uploading original");
        co_return path;
    }

    // May return `path` itself, or throw VideoTooLargeException when the encoder fails on an input
    // above the limit, which ends the job without a 480p attempt.
    QString kept = co_await ffmpegCompress(*encoder, path, 720, maxBytes);
    throwIfClosed(self);
    qint64 keptSize = QFileInfo(kept).size();
    if (keptSize > maxBytes) {
        qCDebug(lcMedia).noquote() << QStringLiteral("🎥 Still %1MB — retrying at 480p").arg(mebibytes(keptSize));
        // Starts again from the original, not from the 720p result, so the picture is re-encoded
        // only once.
        const QString second = co_await ffmpegCompress(*encoder, path, 480, maxBytes);
        const qint64 secondSize = QFileInfo(second).size();
        // Keeps the smaller of the two results and deletes the other. With a 10 MiB limit, 14 MiB
        // at 720p and 9 MiB at 480p, the first file goes and the second is returned; at 12 MiB the
        // second is kept here but removed below, and the job throws. Size 0 means the second file
        // is missing or empty.
        if (secondSize > 0 && secondSize < keptSize) {
            removeUnlessInput(kept, path);
            kept = second;
            keptSize = secondSize;
        } else {
            removeUnlessInput(second, path);
        }
    }
    if (keptSize <= maxBytes)
        co_return kept;
    // Nobody will upload it: do not leave a large copy behind in the temporary directory.
    removeUnlessInput(kept, path);
    throw VideoTooLargeException(maxBytes);
}

QString VideoCompressionService::newOutputPath(int height)
{
    // Created on first use and stored only once valid, so a failed creation is tried again by the
    // next attempt. ffmpegCompress catches the exception and falls back to the input if that fits.
    if (!_outputDir) {
        auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/corvessa-video-XXXXXX"));
        if (!dir->isValid())
            throw CorvessaException(QStringLiteral("Could not create a temporary directory: ") + dir->errorString());
        _outputDir = std::move(dir);
    }
    // The directory is private (mode 0700); the random part keeps two results of the same
    // millisecond apart.
    const QString name = QStringLiteral("cv%1_%2_%3.mp4")
                             .arg(height)
                             .arg(_clock.nowMs())
                             .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    // Only builds the path, such as "cv720_", the clock's milliseconds, "_" and 16 zero-padded hex
    // digits; the encoder creates the file.
    return _outputDir->filePath(name);
}

// Runs one attempt. When the encoder fails, the input is returned if it fits `maxBytes`, else
// VideoTooLargeException is thrown. The strings are taken by value because the coroutine outlives
// the call expression's temporaries.
QCoro::Task<QString> VideoCompressionService::ffmpegCompress(QString encoder, QString input, int height, qint64 maxBytes)
{
    const qint64 inputSize = QFileInfo(input).size();
    // Declared outside the try so the cleanup after it can see the path; it stays empty if
    // newOutputPath threw.
    QString output;
    try {
        output = newOutputPath(height);
        const MediaToolOutcome run = co_await MediaTool::run(_clock, encoder, ffmpegArguments(input, height, output), kEncoderTimeLimitMs);
        if (!run.succeeded()) {
            const QString how = run.timedOut ? QStringLiteral("timed out") : QStringLiteral("exit %1").arg(run.exitCode);
            qCDebug(lcMedia).noquote() << QStringLiteral("⚠️ FFmpeg %1: %2").arg(how, run.standardError);
            // A stopped or failed run can leave a partial file behind.
            QFile::remove(output);
            if (inputSize <= maxBytes)
                co_return input;
            throw VideoTooLargeException(maxBytes);
        }
        const QFileInfo result(output);
        // A returned input may still be above the limit here; compressVideoUnlocked measures
        // whatever comes back and decides.
        if (!result.exists())
            co_return input;
        const qint64 outputSize = result.size();
        // So small an output counts as no result: 1023 bytes are discarded, 1024 are accepted.
        if (outputSize < 1024) {
            QFile::remove(output);
            co_return input;
        }
        // 20 MiB down to 5 MiB gives 75; an output larger than the input gives a negative number.
        // The "?" avoids dividing by zero.
        const QString saving = inputSize > 0
                                   ? QString::number((1.0 - static_cast<double>(outputSize) / static_cast<double>(inputSize)) * 100.0, 'f', 0)
                                   : QStringLiteral("?");
        qCDebug(lcMedia).noquote() << QStringLiteral("✅ Video compressed: %1MB → %2MB (%3%)").arg(mebibytes(inputSize), mebibytes(outputSize), saving);
        // Containers that players handle poorly are replaced even when the MP4 is larger.
        static const QStringList kAlwaysReplace{QStringLiteral("mov"), QStringLiteral("hevc"), QStringLiteral("m4v")};
        // A 12 MiB result from a 10 MiB .mov replaces it, while the same result from a 10 MiB .mp4
        // is deleted and the input is kept.
        if (outputSize < inputSize || kAlwaysReplace.contains(lowerSuffix(input)) || (inputSize > maxBytes && outputSize <= maxBytes))
            co_return output;
        QFile::remove(output);
        co_return input;
    } catch (const VideoTooLargeException &) {
        // Passed on unchanged, so the catch-all below does not log it as an encoder error.
        throw;
    } catch (const FfmpegNotFoundException &) {
        throw;
    } catch (...) {
        qCDebug(lcMedia).noquote() << QStringLiteral("❌ FFmpeg compress error: ") + describeException(std::current_exception());
    }
    // Reached only after the catch-all, for example when the process could not be started.
    if (!output.isEmpty())
        QFile::remove(output);
    if (inputSize <= maxBytes)
        co_return input;
    throw VideoTooLargeException(maxBytes);
}

QCoro::Task<std::optional<QString>> VideoCompressionService::resolveFfmpeg()
{
    // Searched once per process; "none" is remembered too (an encoder installed later is used
    // after a restart).
    // A copy: QCoro moves from an lvalue handed to co_return, which would empty the remembered path.
    if (_encoderResolved)
        co_return std::optional<QString>(_encoderPath);
    // Set before the search suspends. The job lock keeps a second job from reading _encoderPath
    // while it is still unset.
    _encoderResolved = true;
    QPointer<VideoCompressionService> self(this);
    std::optional<QString> found = co_await findFfmpeg();
    // The path is remembered only while the service lives, but returned either way; the caller
    // makes its own check.
    if (stillAlive(self))
        _encoderPath = found;
    co_return found;
}

QCoro::Task<std::optional<QString>> VideoCompressionService::findFfmpeg()
{
    QPointer<VideoCompressionService> self(this);
    // Iterating over a copy keeps the loop valid if the service, and _candidates with it, is
    // destroyed during an await.
    const QStringList candidates = _candidates;
    for (const QString &candidate : candidates) {
        // Bare names come from PATH; the encoder is then always run by its full path.
        const QString program = candidate.contains(u'/') ? candidate : QStandardPaths::findExecutable(candidate);
        if (program.isEmpty())
            continue;
        if (co_await ffmpegWorks(program))
            co_return program;
        // The next round would call a member function on a destroyed service.
        if (!stillAlive(self))
            co_return std::nullopt;
    }
    co_return std::nullopt;
}

QCoro::Task<bool> VideoCompressionService::ffmpegWorks(QString candidate)
{
    const QFileInfo file(candidate);
    // Rules out missing files and directories without starting a process.
    if (!file.isFile() || !file.isExecutable())
        co_return false;
    // A named list: g++ 12 cannot take a braced list of string literals inside a co_await.
    const QStringList arguments{QStringLiteral("-version")};
    try {
        const MediaToolOutcome run = co_await MediaTool::run(_clock, candidate, arguments, kVersionCheckTimeLimitMs);
        co_return run.succeeded();
    } catch (const CorvessaException &) {
        co_return false; // it would not start
    }
}

std::optional<QJsonObject> parseUploadLimitsPayload(const QJsonValue &body)
{
    if (!body.isObject())
        return std::nullopt;
    const QJsonObject object = body.toObject();
    // {"data": {"status": {}}} gives the inner object; if "data" is absent or not an object, the
    // whole body is returned.
    if (object.value(QStringLiteral("data")).isObject())
        return object.value(QStringLiteral("data")).toObject();
    return object;
}

namespace {

// A positive number of the section (whole part of a fraction), else `fallback`.
qint64 positiveSectionNumber(const std::optional<QJsonObject> &limits, const QString &section, const QString &key, qint64 fallback)
{
    if (!limits || !limits->value(section).isObject())
        return fallback;
    const QJsonValue value = limits->value(section).toObject().value(key);
    // A number sent as a string, such as "180", is not converted and gives the fallback.
    if (!value.isDouble() || value.toDouble() <= 0)
        return fallback;
    return static_cast<qint64>(std::trunc(value.toDouble()));
}

} // namespace

// With {"status": {"max_duration": 60}}, "status" gives 60 and "world_feed" falls back to 180.
int uploadLimitDurationSeconds(const std::optional<QJsonObject> &limits, const QString &section)
{
    return static_cast<int>(positiveSectionNumber(limits, section, QStringLiteral("max_duration"), VideoCompressionService::kDefaultMaxDurationSeconds));
}

qint64 uploadLimitBytes(const std::optional<QJsonObject> &limits)
{
    return positiveSectionNumber(limits, QStringLiteral("world_feed"), QStringLiteral("max_size"), VideoCompressionService::kDefaultWorldFeedLimitBytes);
}

namespace {

// The text of one of the two video errors, else none.
std::optional<QString> videoErrorText(const std::exception_ptr &error)
{
    try {
        // Rethrowing is how the type behind an exception_ptr is found; `error` must not be null.
        std::rethrow_exception(error);
    } catch (const VideoTooLargeException &e) {
        return e.message();
    } catch (const FfmpegNotFoundException &e) {
        return e.message();
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace

QString unwrapExceptionMessage(const std::exception_ptr &error)
{
    if (auto text = videoErrorText(error))
        return *text;
    // remove() drops every occurrence of the text, not just a leading one.
    return describeException(error).remove(QStringLiteral("Exception: "));
}

QString friendlyVideoUploadError(const std::exception_ptr &error, const QString &kind)
{
    if (auto text = videoErrorText(error))
        return *text;
    // Lowered once, so the parts searched for below must be written in lower case.
    const QString text = describeException(error).toLower();
    const auto containsAny = [&text](const QStringList &parts) {
        return std::any_of(parts.begin(), parts.end(), [&text](const QString &part) { return text.contains(part); });
    };
    // The order decides when several parts match: "ffmpeg timed out" gives the FFmpeg text, not
    // the connection one.
    if (containsAny({"ffmpeg"}))
        return FfmpegNotFoundException().message();
    if (containsAny({"too large", "exceeds your upload", "413"}))
        return QStringLiteral("This %1 is too large to post. Try a shorter clip.").arg(kind);
    if (containsAny({"timed out", "timeout", "socketexception", "connection"}))
        return QStringLiteral("Couldn't post this %1. Check your connection and try again.").arg(kind);
    return QStringLiteral("Couldn't post this %1. Please try again.").arg(kind);
}

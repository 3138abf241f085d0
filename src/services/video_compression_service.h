#pragma once

#include "core/async/exceptions.h"
#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <optional>

class AsyncMutex;
class Clock;
class QTemporaryDir;

// A video that stays above the caller's byte limit even after re-encoding.
class VideoTooLargeException : public CorvessaException {
public:
    explicit VideoTooLargeException(qint64 maxBytes);
    [[nodiscard]] qint64 maxBytes() const { return _maxBytes; }
    // The limit in whole MiB (rounded half away from zero), clamped to 1..999.
    [[nodiscard]] static int maxMB(qint64 maxBytes);

private:
    qint64 _maxBytes;
};

// A video above the limit and no working encoder on this machine.
class FfmpegNotFoundException : public CorvessaException {
public:
    FfmpegNotFoundException();
};

// Re-encodes videos above a size threshold with the FFmpeg command-line encoder (run as a child
// process, never through a shell) so that they fit a byte limit before upload. One process-wide
// instance runs one job at a time, in call order. Results are MP4 files in a private temporary
// directory that lives as long as the service; the caller deletes a result once it is done
// with it. The given file is never deleted. UI thread only.
class VideoCompressionService : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kChatLimitBytes = 10'485'760;
    static constexpr qint64 kChatThresholdBytes = 8'388'608;
    static constexpr qint64 kStatusLimitBytes = 104'857'600;
    static constexpr qint64 kDefaultWorldFeedLimitBytes = 209'715'200;
    static constexpr qint64 kWorldFeedThresholdBytes = 15'728'640;
    static constexpr int kDefaultMaxDurationSeconds = 180;
    static constexpr qint64 kEncoderTimeLimitMs = 720'000;
    static constexpr qint64 kVersionCheckTimeLimitMs = 8'000;

    // `encoderCandidates`: the encoder paths tried in order (bare names are looked up on PATH);
    // the program's service uses defaultEncoderCandidates(). The encoder's watchdog runs on
    // `clock`.
    VideoCompressionService(QStringList encoderCandidates, Clock &clock, QObject *parent = nullptr);
    ~VideoCompressionService() override;

    // Beside the program ("ffmpeg", "ffmpeg/ffmpeg"), then "ffmpeg" on PATH.
    [[nodiscard]] static QStringList defaultEncoderCandidates();

    // The file to upload: `path` itself when nothing had to be done, else a new MP4 file.
    // Throws VideoTooLargeException when the video cannot be brought within `maxBytes`,
    // FfmpegNotFoundException when it is above the limit and no encoder works, and a
    // CorvessaException when the given file cannot be read or the service closes meanwhile. A
    // failing encoder never surfaces.
    [[nodiscard]] QCoro::Task<QString> compressVideo(QString path, qint64 maxBytes, qint64 thresholdBytes);

    // The encoder's argument list for one attempt.
    [[nodiscard]] static QStringList ffmpegArguments(const QString &input, int height, const QString &output);

    // True once the encoder search ran (it runs at most once, and only for a file that needs it).
    [[nodiscard]] bool isEncoderResolved() const { return _encoderResolved; }
    [[nodiscard]] const std::optional<QString> &encoderPath() const { return _encoderPath; }
    // The directory results are written to; empty until the first attempt.
    [[nodiscard]] QString outputDirectory() const;

private:
    [[nodiscard]] QCoro::Task<QString> compressVideoUnlocked(QString path, qint64 maxBytes, qint64 thresholdBytes);
    [[nodiscard]] QCoro::Task<QString> ffmpegCompress(QString encoder, QString input, int height, qint64 maxBytes);
    [[nodiscard]] QCoro::Task<std::optional<QString>> resolveFfmpeg();
    [[nodiscard]] QCoro::Task<std::optional<QString>> findFfmpeg();
    [[nodiscard]] QCoro::Task<bool> ffmpegWorks(QString candidate);
    [[nodiscard]] QString newOutputPath(int height);

    QStringList _candidates;
    Clock &_clock;
    // Behind a pointer: moc cannot parse <coroutine>, which the mutex header needs. Shared so
    // that a job's guard outlives a service closed during the job.
    std::shared_ptr<AsyncMutex> _jobs;
    std::optional<QString> _encoderPath;
    bool _encoderResolved = false;
    std::unique_ptr<QTemporaryDir> _outputDir;
};

// The service's answer to GET /upload-limits: the object (or its "data" object); none for a
// body that is not an object.
[[nodiscard]] std::optional<QJsonObject> parseUploadLimitsPayload(const QJsonValue &body);
// The longest video a section ("status" or "world_feed") accepts, in seconds (180 by default).
[[nodiscard]] int uploadLimitDurationSeconds(const std::optional<QJsonObject> &limits, const QString &section);
// The byte limit of a world-feed post (200 MiB by default).
[[nodiscard]] qint64 uploadLimitBytes(const std::optional<QJsonObject> &limits);

// The text a chat view shows for a failed send: the two video errors whole, any other error's
// text without "Exception: ".
[[nodiscard]] QString unwrapExceptionMessage(const std::exception_ptr &error);
// The text shown for a failed status or world-feed upload; `kind` is "video" or "photo".
[[nodiscard]] QString friendlyVideoUploadError(const std::exception_ptr &error, const QString &kind);

// The program's compressor, trying defaultEncoderCandidates().
extern const Provider<VideoCompressionService> videoCompressionServiceProvider;

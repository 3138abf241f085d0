#pragma once

#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class Clock;
class QTemporaryDir;

// Cuts videos: the frames of a trim slider's strip and the export of a chosen range to a new
// MP4 file. UI thread only; the work runs outside it.
class TrimEngine {
public:
    virtual ~TrimEngine() = default;

    // `count` frames spread evenly over the first `durationMs` of `path`, each `height` pixels
    // high, decoded off the UI thread; fewer when the video yields fewer. Throws a
    // CorvessaException when none can be made.
    [[nodiscard]] virtual QCoro::Task<QList<QImage>> thumbnails(QString path, qint64 durationMs, int count, int height) = 0;

    // Writes `startMs`..`endMs` of `path` to a new MP4 file at the source's frame size, named
    // after the source's base name, "_", the time in milliseconds since the epoch and ".mp4",
    // and returns its path. `progress` hears the share done so far, 0 to 1. The caller owns the
    // file. Throws a CorvessaException with the encoder's reason when it fails.
    [[nodiscard]] virtual QCoro::Task<QString> exportRange(QString path, qint64 startMs, qint64 endMs, std::function<void(double)> progress) = 0;
};

// The engine over ffmpeg found on PATH. Frames and results go to private directories (mode
// 0700, unpredictable names) under the system's temporary directory; the results' directory
// lives as long as the engine.
class FfmpegTrimEngine final : public TrimEngine {
public:
    static constexpr qint64 kThumbnailTimeLimitMs = 60'000;
    static constexpr qint64 kExportTimeLimitMs = 900'000;

    explicit FfmpegTrimEngine(Clock &clock, QString program = QStringLiteral("ffmpeg"));
    ~FfmpegTrimEngine() override;

    [[nodiscard]] QCoro::Task<QList<QImage>> thumbnails(QString path, qint64 durationMs, int count, int height) override;
    [[nodiscard]] QCoro::Task<QString> exportRange(QString path, qint64 startMs, qint64 endMs, std::function<void(double)> progress) override;

    // The encoder's argument list for one export.
    [[nodiscard]] static QStringList exportArguments(const QString &input, qint64 startMs, qint64 endMs, const QString &output);
    // The share of an export done after ffmpeg's progress line `line` ("out_time_us=…"), for a
    // range of `rangeMs`; none for other lines.
    [[nodiscard]] static std::optional<double> progressOf(const QByteArray &line, qint64 rangeMs);

private:
    [[nodiscard]] QString newResultPath(const QString &source);

    Clock &_clock;
    QString _program;
    std::unique_ptr<QTemporaryDir> _results;
};

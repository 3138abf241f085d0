#pragma once

#include <QCoroTask>
#include <QSize>
#include <QString>

class Clock;

// What a video file holds, as far as editing it needs.
struct VideoProbe {
    qint64 durationMs = 0;
    QSize frameSize; // as displayed: a rotated phone clip reports its upright size
};

// Reads a video file's length and frame size without playing it. UI thread only.
class MediaProber {
public:
    virtual ~MediaProber() = default;
    // Throws a CorvessaException with the reason when the file holds no readable video.
    [[nodiscard]] virtual QCoro::Task<VideoProbe> probe(QString path) = 0;
};

// The prober over ffprobe found on PATH.
class FfprobeMediaProber final : public MediaProber {
public:
    static constexpr qint64 kTimeLimitMs = 20'000;

    explicit FfprobeMediaProber(Clock &clock, QString program = QStringLiteral("ffprobe")) : _clock(clock), _program(std::move(program)) {}

    [[nodiscard]] QCoro::Task<VideoProbe> probe(QString path) override;

    // The prober's answer (ffprobe's JSON output) read into a probe; none when it names no
    // video stream or no positive length.
    [[nodiscard]] static std::optional<VideoProbe> parse(const QByteArray &json);

private:
    Clock &_clock;
    QString _program;
};

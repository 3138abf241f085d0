/*
 * Stands in for ffprobe and ffmpeg in tests: both classes answer from public fields that the test
 * can set beforehand, and log what they were asked in string lists that it can read afterwards.
 * The engine waits on nothing but the Clock it is given, so an export moves forward as that clock
 * does.
 */
#pragma once

#include "core/async/clock.h"
#include "core/async/exceptions.h"
#include "platform/media/media_prober.h"
#include "platform/media/trim_engine.h"

#include <QStringList>

#include <optional>

// A prober answering what the test says.
class FakeMediaProber final : public MediaProber {
public:
    QCoro::Task<VideoProbe> probe(QString path) override
    {
        // Logged before the failure is looked at, so a probe that throws is listed too.
        probed.append(path);
        if (failure)
            throw CorvessaException(*failure);
        co_return answer;
    }

    VideoProbe answer{200'000, QSize(1280, 720)};
    std::optional<QString> failure;
    QStringList probed;
};

// An engine driven by the test on the virtual clock: frames are plain colours, and an export
// reports half its progress after half of `exportMs`, then answers `exportResult` (or fails).
class FakeTrimEngine final : public TrimEngine {
public:
    explicit FakeTrimEngine(Clock &clock) : _clock(clock) {}

    QCoro::Task<QList<QImage>> thumbnails(QString path, qint64 durationMs, int count, int height) override
    {
        Q_UNUSED(durationMs)
        thumbnailsOf.append(path);
        QList<QImage> frames;
        for (int i = 0; i < count; ++i) {
            QImage frame(height * 16 / 9, height, QImage::Format_RGB32);
            // Spreads the hues round the colour circle: a count of 4 gives 0, 90, 180 and 270.
            frame.fill(QColor::fromHsv(i * 360 / std::max(count, 1) % 360, 150, 200));
            frames.append(frame);
        }
        co_return frames;
    }

    QCoro::Task<QString> exportRange(QString path, qint64 startMs, qint64 endMs, std::function<void(double)> progress) override
    {
        exports.append(QStringLiteral("%1 %2-%3").arg(path).arg(startMs).arg(endMs));
        co_await _clock.sleep(exportMs / 2);
        if (progress)
            progress(0.5);
        // Sleeps the remainder, not a second half, so that an odd time still adds up: 4001 waits
        // 2000, then 2001.
        co_await _clock.sleep(exportMs - exportMs / 2);
        if (exportFailure)
            throw CorvessaException(*exportFailure);
        co_return exportResult;
    }

    qint64 exportMs = 4000;
    QString exportResult = QStringLiteral("/tmp/trimmed.mp4");
    // Read after both waits, so a failing export still takes its full time and reports 0.5 first.
    std::optional<QString> exportFailure;
    QStringList thumbnailsOf;
    QStringList exports;

private:
    Clock &_clock;
};

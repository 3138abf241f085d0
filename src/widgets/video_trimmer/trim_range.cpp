/*
 * Holds the arithmetic behind a trim selection: each change clamps the requested time between
 * bounds worked out from the other edge, the duration and the two length limits.
 */
#include "widgets/video_trimmer/trim_range.h"

#include <algorithm>
#include <cmath>

TrimRange::TrimRange(qint64 durationMs, qint64 maxMs)
    : _durationMs(std::max<qint64>(durationMs, 0)), _maxMs(std::max<qint64>(maxMs, kMinimumMs)), _endMs(std::min(_durationMs, _maxMs))
{
}

qint64 TrimRange::minimumMs() const
{
    return std::min(kMinimumMs, _durationMs);
}

void TrimRange::moveStart(qint64 ms)
{
    // With a maximum of 5000 and the end at 9000, asking for 1000 gives 4000 and asking for 8800
    // gives 8000.
    const qint64 earliest = std::max<qint64>(0, _endMs - _maxMs);
    _startMs = std::clamp(ms, earliest, std::max(earliest, _endMs - minimumMs()));
}

void TrimRange::moveEnd(qint64 ms)
{
    const qint64 latest = std::min(_durationMs, _startMs + _maxMs);
    _endMs = std::clamp(ms, std::min(latest, _startMs + minimumMs()), latest);
}

void TrimRange::slideTo(qint64 ms)
{
    const qint64 length = lengthMs();
    _startMs = std::clamp<qint64>(ms, 0, _durationMs - length);
    _endMs = _startMs + length;
}

void TrimRange::place(qint64 startMs, qint64 endMs)
{
    // The start settles first and leaves room for the minimum; the end is then clamped against
    // that new start.
    _startMs = std::clamp<qint64>(startMs, 0, _durationMs - minimumMs());
    _endMs = std::clamp(endMs, _startMs + minimumMs(), _durationMs);
}

qint64 TrimRange::selectedSeconds(qint64 startMs, qint64 endMs)
{
    return std::llround(static_cast<double>(endMs - startMs) / 1000.0);
}

QString TrimRange::formatDuration(qint64 seconds)
{
    return QStringLiteral("%1m %2s").arg(seconds / 60).arg(seconds % 60);
}

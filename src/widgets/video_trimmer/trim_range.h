#pragma once

#include <QString>
#include <QtGlobal>

// The part of a video a trimmer keeps: a start and an end inside the video, at least
// `kMinimumMs` apart (the whole video when it is shorter) and never more than the maximum apart.
// Each change keeps these rules by moving the edge asked for only as far as they allow.
class TrimRange {
public:
    static constexpr qint64 kMinimumMs = 1000;

    TrimRange() = default;
    // From 0 to the maximum when the video is longer, else the whole video.
    TrimRange(qint64 durationMs, qint64 maxMs);

    [[nodiscard]] qint64 durationMs() const { return _durationMs; }
    [[nodiscard]] qint64 maxMs() const { return _maxMs; }
    [[nodiscard]] qint64 startMs() const { return _startMs; }
    [[nodiscard]] qint64 endMs() const { return _endMs; }
    [[nodiscard]] qint64 lengthMs() const { return _endMs - _startMs; }
    [[nodiscard]] qint64 minimumMs() const;

    // Moves one edge towards `ms`; the other stays.
    void moveStart(qint64 ms);
    void moveEnd(qint64 ms);
    // Moves the whole range so that it starts as near `ms` as the video allows; its length stays.
    void slideTo(qint64 ms);
    // Puts both edges where a host or a saved choice says, inside the video and at least the
    // minimum apart; unlike dragging, this may exceed the maximum (the panel then says so).
    void place(qint64 startMs, qint64 endMs);

    // The selected length in whole seconds, halves away from zero.
    [[nodiscard]] static qint64 selectedSeconds(qint64 startMs, qint64 endMs);
    [[nodiscard]] qint64 selectedSeconds() const { return selectedSeconds(_startMs, _endMs); }
    [[nodiscard]] bool isTooLong(int maxSeconds) const { return selectedSeconds() > maxSeconds; }

    // "<minutes>m <seconds>s": 180 gives "3m 0s", 75 gives "1m 15s".
    [[nodiscard]] static QString formatDuration(qint64 seconds);

private:
    qint64 _durationMs = 0;
    qint64 _maxMs = 0;
    qint64 _startMs = 0;
    qint64 _endMs = 0;
};

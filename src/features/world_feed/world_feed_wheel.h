#pragma once

#include <QtGlobal>

// Turns wheel and touchpad scrolling into at most one post per notch. Deltas are summed (the
// angle in eighths of a degree, or the pixels a touchpad reports) until they make a notch; then
// the feed moves one post and stays locked while the page slides, so one flick never skips
// several posts. A delta under 1 is noise.
class WorldFeedWheel {
public:
    static constexpr double kAngleNotch = 120.0;
    static constexpr double kPixelNotch = 60.0;
    static constexpr qint64 kLockMs = 280;

    // `angle` and `pixels` are positive towards later posts. Returns +1 or -1 for a step, 0 for none.
    int feed(double angle, double pixels, qint64 nowMs);

private:
    double _angle = 0;
    double _pixels = 0;
    qint64 _lockedUntilMs = 0;
    bool _locked = false;
};

#include "features/world_feed/world_feed_wheel.h"

#include <cmath>

int WorldFeedWheel::feed(double angle, double pixels, qint64 nowMs)
{
    if (std::abs(angle) < 1 && std::abs(pixels) < 1)
        return 0;
    if (_locked && nowMs < _lockedUntilMs) {
        // What scrolls in while the page slides belongs to the step already taken.
        _angle = _pixels = 0;
        return 0;
    }
    _locked = false;
    // A touchpad reports both; its pixels are the finer measure.
    double sum = 0;
    double notch = 0;
    if (std::abs(pixels) >= 1) {
        _pixels += pixels;
        sum = _pixels;
        notch = kPixelNotch;
    } else {
        _angle += angle;
        sum = _angle;
        notch = kAngleNotch;
    }
    if (std::abs(sum) < notch)
        return 0;
    _angle = _pixels = 0;
    _locked = true;
    _lockedUntilMs = nowMs + kLockMs;
    return sum > 0 ? 1 : -1;
}

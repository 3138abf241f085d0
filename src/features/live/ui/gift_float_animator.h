#pragma once

#include "core/async/clock.h"
#include "features/live/broadcast_overlay_records.h"

#include <QWidget>

#include <functional>
#include <memory>

// One gift rising over the host's window for 2600 ms on the given clock: the emoji at 52 px over
// a caption (sender, then "sent <label>" in amber), climbing from 78 % to 12 % of the window's
// height, popping in, then shrinking and fading out after the first 55 %. It places itself in
// its parent (the full-window layer) and calls `done` once when its run completes; closed
// earlier, it never does. UI thread.
class GiftFloatAnimator : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kRunMs = 2600;
    static constexpr int kHalfWidth = 72; // the left edge is this far left of the float's position

    // The animated values at `elapsedMs` into the run.
    struct Frame {
        double y = 0;       // top edge as a share of the window's height
        double opacity = 1; // of the whole float
        double scale = 1;   // about the content's centre
    };
    [[nodiscard]] static Frame frameAt(qint64 elapsedMs);

    GiftFloatAnimator(GiftFloatAnimation gift, Clock &clock, std::function<void()> done, QWidget *layer);

    [[nodiscard]] const GiftFloatAnimation &gift() const { return _gift; }
    [[nodiscard]] Frame frame() const { return _frame; }
    // The float's left edge in its layer: the layer's width times the position, less kHalfWidth.
    [[nodiscard]] int leftEdge() const { return _leftEdge; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void step();

    GiftFloatAnimation _gift;
    Clock &_clock;
    std::function<void()> _done;
    qint64 _startMs;
    Frame _frame;
    int _leftEdge = 0;
    std::unique_ptr<Clock::Timer> _ticker;
    std::unique_ptr<Clock::Timer> _end; // lands the last frame on the run's very end
};

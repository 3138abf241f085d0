/*
 * Drives one floating gift by wall position in its run rather than by counting ticks: both timers
 * call `step`, which measures the elapsed time on the clock, asks `frameAt` for the values, moves
 * the widget and schedules a repaint. `paintEvent` then draws from the stored frame alone. A late
 * or skipped tick therefore costs smoothness but not timing, and the step that finds the run over
 * hides the widget and reports completion.
 */
#include "features/live/ui/gift_float_animator.h"

#include "widgets/desktop_typography.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr qint64 kGiftFrameMs = 16;
constexpr int kGiftWidth = 2 * GiftFloatAnimator::kHalfWidth;
constexpr int kGiftCaptionMaxWidth = 200;

double giftEaseOutCubic(double t)
{
    return 1 - std::pow(1 - t, 3);
}

double giftEaseIn(double t)
{
    return t * t;
}

double giftLerp(double from, double to, double t)
{
    return from + (to - from) * t;
}

} // namespace

GiftFloatAnimator::Frame GiftFloatAnimator::frameAt(qint64 elapsedMs)
{
    // Clamping holds a tick that arrives after the run on the last frame: 12 % height, opacity 0,
    // scale 0.85.
    const double t = std::clamp(double(elapsedMs) / kRunMs, 0.0, 1.0);
    Frame frame;
    // The rise is fast at first and slows towards the top: halfway, t = 0.5 eases to 0.875, so y
    // is already 0.78 - 0.66 * 0.875 = 0.2025.
    frame.y = giftLerp(0.78, 0.12, giftEaseOutCubic(t));
    // The fade starts slowly: at t = 0.775 half of it has passed, squared to 0.25, which leaves
    // opacity 0.75.
    frame.opacity = t <= 0.55 ? 1.0 : 1.0 - giftEaseIn((t - 0.55) / 0.45);
    // Pop in (22 % of the run), settle (18 %), then shrink while rising away (60 %).
    if (t < 0.22)
        frame.scale = giftLerp(0.45, 1.15, t / 0.22);
    else if (t < 0.40)
        frame.scale = giftLerp(1.15, 1.0, (t - 0.22) / 0.18);
    else
        frame.scale = giftLerp(1.0, 0.85, (t - 0.40) / 0.60);
    return frame;
}

GiftFloatAnimator::GiftFloatAnimator(GiftFloatAnimation gift, Clock &clock, std::function<void()> done, QWidget *layer)
    : QWidget(layer), _gift(std::move(gift)), _clock(clock), _done(std::move(done)), _startMs(clock.nowMs()), _frame(frameAt(0))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    const int captionWidth = std::max(kGiftWidth, kGiftCaptionMaxWidth);
    resize(captionWidth, 120);
    _ticker = _clock.repeating(kGiftFrameMs, this, [this] { step(); });
    _end = _clock.singleShot(kRunMs, this, [this] { step(); });
    // Places the widget at its starting position now, not at the first tick 16 ms later.
    step();
}

void GiftFloatAnimator::step()
{
    const qint64 elapsed = _clock.nowMs() - _startMs;
    _frame = frameAt(elapsed);
    if (QWidget *layer = parentWidget()) {
        // The float's own left edge sits kHalfWidth left of its position; a wider caption
        // spreads out evenly around the same centre.
        _leftEdge = int(std::lround(layer->width() * _gift.position)) - kHalfWidth;
        // With a layer 1000 wide and position 0.5, the left edge is 500 - 72 = 428; the widget is
        // 200 wide, not 144, so it moves to 428 - 28 = 400 and stays centred on 500.
        move(_leftEdge - (width() - kGiftWidth) / 2, int(std::lround(layer->height() * _frame.y)));
    }
    update();
    if (elapsed >= kRunMs) {
        _ticker.reset();
        hide();
        // Emptied before the call, so a further step from the other timer finds nothing to call.
        // Nothing touches the object after `done`, which may therefore destroy it.
        if (auto done = std::exchange(_done, nullptr))
            done();
    }
}

void GiftFloatAnimator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setOpacity(_frame.opacity);
    const QPointF centre(width() / 2.0, height() / 2.0);
    p.translate(centre);
    p.scale(_frame.scale, _frame.scale);
    p.translate(-centre);

    p.setFont(DesktopTypography::sansFont(400, 52));
    const QRectF emojiBox(0, 0, width(), 62);
    p.setPen(Qt::white);
    p.drawText(emojiBox, Qt::AlignHCenter | Qt::AlignBottom, _gift.emoji);

    const QFont titleFont = DesktopTypography::sansFont(700, 13);
    const QFont subtitleFont = DesktopTypography::sansFont(500, 12);
    const QFontMetrics titleMetrics(titleFont), subtitleMetrics(subtitleFont);
    // The caption adds 10 px on either side of the text, so text elided to 180 keeps the box
    // within the widget's 200.
    const int inner = kGiftCaptionMaxWidth - 20;
    const QString title = titleMetrics.elidedText(_gift.title, Qt::ElideRight, inner);
    const QString subtitle = subtitleMetrics.elidedText(_gift.subtitle, Qt::ElideRight, inner);
    const int textWidth = std::max(titleMetrics.horizontalAdvance(title), _gift.subtitle.isEmpty() ? 0 : subtitleMetrics.horizontalAdvance(subtitle));
    // 6 px above and below the text, plus a 2 px gap when there is a subtitle; the text offsets 6
    // and 8 below depend on this split.
    const qreal boxHeight = 12 + titleMetrics.height() + (_gift.subtitle.isEmpty() ? 0 : subtitleMetrics.height() + 2);
    const QRectF caption(centre.x() - (textWidth + 20) / 2.0, emojiBox.bottom() + 4, textWidth + 20, boxHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 140));
    p.drawRoundedRect(caption, 14, 14);
    p.setFont(titleFont);
    p.setPen(Qt::white);
    p.drawText(QRectF(caption.left(), caption.top() + 6, caption.width(), titleMetrics.height()), Qt::AlignHCenter, title);
    if (!_gift.subtitle.isEmpty()) {
        p.setFont(subtitleFont);
        p.setPen(QColor(0xFF, 0xE0, 0x82));
        p.drawText(QRectF(caption.left(), caption.top() + 8 + titleMetrics.height(), caption.width(), subtitleMetrics.height()), Qt::AlignHCenter, subtitle);
    }
}

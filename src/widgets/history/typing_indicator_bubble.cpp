/*
 * Lays out and paints a small bubble with three pulsing dots. Layout derives the bubble's
 * rectangle from the size and dot radius alone, and paint reads that rectangle, so layout has to
 * run first. The animation keeps no state: each dot's size is computed from the phase in the paint
 * context.
 */
#include "widgets/history/typing_indicator_bubble.h"

#include "widgets/history/message_bubble_style.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
constexpr double kTopMargin = 6;
constexpr double kBottomMargin = 2;
} // namespace

TypingIndicatorBubble::TypingIndicatorBubble(QColor bubbleColor, QColor dotColor, double size, double dotRadius)
    : _bubbleColor(bubbleColor), _dotColor(dotColor), _size(size), _dotRadius(dotRadius)
{
}

double TypingIndicatorBubble::dotScale(double phase, int index)
{
    // Wrapping keeps the shifted phase within one cycle. It rises until 0.2, holds until 0.5,
    // falls until 0.7 and rests until 1. At phase 0 the dots stand at t = 0, 0.33 and 0.67, giving
    // scales of 0.6, 1 and about 0.67.
    const double t = std::fmod(phase + index / 3.0, 1.0);
    double s = 0;
    if (t < 0.2)
        s = t / 0.2;
    else if (t < 0.5)
        s = 1;
    else if (t < 0.7)
        s = 1 - (t - 0.5) / 0.2;
    return 0.6 + 0.4 * s;
}

int TypingIndicatorBubble::layout(int)
{
    // Every measure follows the size: 44 gives margins of 15.4 × 11 and corners of 17.6.
    const double padH = _size * 0.35;
    const double padV = _size * 0.25;
    const double gap = _dotRadius * 0.6;
    const double dots = 3 * (2 * _dotRadius + 2 * gap);
    // With the defaults the dots take 30.72 px and the bubble is 61.52 × 28.4. Its bottom lies at
    // 34.4, so the row is 36.4 rounded up to 37; rounding down would cut into the margin.
    _bubble = QRectF(MessageBubbleStyle::kSideMargin, kTopMargin, dots + 2 * padH, 2 * _dotRadius + 2 * padV);
    return static_cast<int>(std::ceil(_bubble.bottom() + kBottomMargin));
}

void TypingIndicatorBubble::paint(QPainter &painter, const HistoryPaintContext &context) const
{
    const MessageBubbleStyle &style = MessageBubbleStyle::forTheme(context.dark);
    const double big = _size * 0.4;
    const double small = _dotRadius;
    const QRectF r = _bubble;
    QPainterPath path;
    path.moveTo(r.left() + big, r.top());
    // The outline runs clockwise, hence the negative sweeps; arcTo() adds the straight edges
    // between corners. The bottom left corner takes the small radius.
    path.arcTo(QRectF(r.right() - 2 * big, r.top(), 2 * big, 2 * big), 90, -90);
    path.arcTo(QRectF(r.right() - 2 * big, r.bottom() - 2 * big, 2 * big, 2 * big), 0, -90);
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * small, 2 * small, 2 * small), 270, -90);
    path.arcTo(QRectF(r.left(), r.top(), 2 * big, 2 * big), 180, -90);
    path.closeSubpath();
    painter.setPen(Qt::NoPen);
    QColor shadow(Qt::black);
    shadow.setAlphaF(0.06F);
    painter.setBrush(shadow);
    painter.drawPath(path.translated(0, 1));
    // Theme colours are picked at paint time, so a theme switch needs no new bubble.
    painter.setBrush(_bubbleColor.isValid() ? _bubbleColor : style.otherBubble);
    painter.drawPath(path);
    painter.setBrush(_dotColor.isValid() ? _dotColor : style.mutedText);
    // Gap and row width must match those in layout(), or the dots leave the middle. By default the
    // centres fall at -10.24, 0 and +10.24 px from the bubble's centre.
    const double gap = _dotRadius * 0.6;
    const double rowWidth = 3 * (2 * _dotRadius + 2 * gap);
    double x = r.center().x() - rowWidth / 2 + gap + _dotRadius;
    for (int i = 0; i < 3; ++i) {
        const double radius = _dotRadius * dotScale(context.animationPhase, i);
        painter.drawEllipse(QPointF(x, r.center().y()), radius, radius);
        x += 2 * _dotRadius + 2 * gap;
    }
}

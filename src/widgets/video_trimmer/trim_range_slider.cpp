/*
 * Turns mouse drags into changes of a TrimRange and paints that range over a strip of frames with
 * a time line below. A press picks a grip, each move passes the pointer's time to the matching
 * TrimRange method, and the release clears the grip. xOf() and msAt() convert between times and
 * positions over the same inset strip, so hit testing, dragging and painting agree. rangeChanged()
 * is emitted only when a drag really alters the range; setRange() just repaints, so its caller
 * must refresh whatever depends on the range.
 */
#include "widgets/video_trimmer/trim_range_slider.h"

#include "widgets/desktop_typography.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>

namespace {

constexpr double kSliderRadius = 8;
constexpr double kFrameStroke = 3;
// Gaps between labelled marks, in seconds: the first that leaves room for a label is used.
constexpr std::array<int, 10> kMarkSteps{1, 2, 5, 10, 15, 30, 60, 120, 300, 600};
// Both the spacing looked for between two marks and the width of each label's box, so a change
// here affects the two together.
constexpr double kLabelRoom = 56;

} // namespace

TrimRangeSlider::TrimRangeSlider(const TrimmerStyle &style, QWidget *parent) : QWidget(parent), _style(style)
{
    setFixedHeight(kStripHeight + kTimeLineHeight);
    // Without tracking, moves arrive only while a button is held and the hover cursor set in
    // mouseMoveEvent() would not follow the pointer.
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("Trim range"));
}

void TrimRangeSlider::setRange(const TrimRange &range)
{
    _range = range;
    update();
}

void TrimRangeSlider::setFrames(QList<QImage> frames)
{
    _frames = std::move(frames);
    update();
}

QRectF TrimRangeSlider::strip() const
{
    return QRectF(kInset, 0, width() - 2.0 * kInset, kStripHeight);
}

double TrimRangeSlider::xOf(qint64 ms) const
{
    const QRectF s = strip();
    // A range without a duration has no scale, so each time maps to the left edge instead of
    // dividing by zero.
    if (_range.durationMs() <= 0)
        return s.left();
    return s.left() + s.width() * static_cast<double>(ms) / static_cast<double>(_range.durationMs());
}

qint64 TrimRangeSlider::msAt(double x) const
{
    const QRectF s = strip();
    if (s.width() <= 0)
        return 0;
    // The clamp makes a drag past either end give 0 or the full duration, and the added 0.5 rounds
    // to the nearest millisecond. On a strip 500 wide showing 60000 ms, x = 135 is 125 into the
    // strip, a share of 0.25, hence 15000.
    const double share = std::clamp((x - s.left()) / s.width(), 0.0, 1.0);
    return static_cast<qint64>(share * static_cast<double>(_range.durationMs()) + 0.5);
}

TrimRangeSlider::Grip TrimRangeSlider::gripAt(QPointF point) const
{
    if (point.y() > kStripHeight || _range.durationMs() <= 0)
        return Grip::none;
    const double start = xOf(_range.startMs());
    const double end = xOf(_range.endMs());
    // The handles sit inside the frame; a press just outside one still takes it.
    if (point.x() >= start - kHandleWidth / 2.0 && point.x() <= start + kHandleWidth)
        return Grip::start;
    if (point.x() >= end - kHandleWidth && point.x() <= end + kHandleWidth / 2.0)
        return Grip::end;
    if (point.x() > start && point.x() < end)
        return Grip::whole;
    return Grip::none;
}

void TrimRangeSlider::mousePressEvent(QMouseEvent *event)
{
    _grip = _locked ? Grip::none : gripAt(event->position());
    // Keeps the range from jumping to the pointer when dragged as a whole: with a start of 4000
    // and a press at 6000 the offset is 2000, so a move to 7000 slides the start to 5000.
    _grabOffsetMs = msAt(event->position().x()) - _range.startMs();
    // A press that takes no grip stays unaccepted, and Qt then offers it to the parent widget.
    event->setAccepted(_grip != Grip::none);
}

void TrimRangeSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (_grip == Grip::none) {
        const Grip hover = gripAt(event->position());
        setCursor(hover == Grip::whole ? Qt::OpenHandCursor : hover == Grip::none ? Qt::ArrowCursor : Qt::SizeHorCursor);
        return;
    }
    const qint64 at = msAt(event->position().x());
    const qint64 before = _range.startMs();
    const qint64 beforeEnd = _range.endMs();
    if (_grip == Grip::start)
        _range.moveStart(at);
    else if (_grip == Grip::end)
        _range.moveEnd(at);
    else
        _range.slideTo(at - _grabOffsetMs);
    // The range may refuse a move at its limits, so both edges are compared with their earlier
    // values before listeners are told.
    if (_range.startMs() != before || _range.endMs() != beforeEnd) {
        update();
        Q_EMIT rangeChanged();
    }
}

void TrimRangeSlider::mouseReleaseEvent(QMouseEvent *)
{
    _grip = Grip::none;
}

void TrimRangeSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF s = strip();
    QPainterPath rounded;
    rounded.addRoundedRect(s, kSliderRadius, kSliderRadius);
    painter.save();
    painter.setClipPath(rounded);
    painter.fillRect(s, _style.tile);
    if (!_frames.isEmpty()) {
        const double tileWidth = s.width() / static_cast<double>(_frames.size());
        for (int i = 0; i < _frames.size(); ++i) {
            // The extra half pixel overlaps the next tile and hides seams where tile edges fall
            // between pixels.
            const QRectF tile(s.left() + i * tileWidth, s.top(), tileWidth + 0.5, s.height());
            const QImage &frame = _frames.at(i);
            // Cropped to cover its tile, centred.
            const QSizeF cover = QSizeF(frame.size()).scaled(tile.size(), Qt::KeepAspectRatioByExpanding);
            // Maps the tile back into the frame's own pixels. A 160 by 90 frame covering a 50 by
            // 60 tile scales to about 106.7 by 60, so the source is 75 wide from x = 42.5, at the
            // full height of 90.
            const QRectF source((cover.width() - tile.width()) / 2 * frame.width() / cover.width(),
                                (cover.height() - tile.height()) / 2 * frame.height() / cover.height(),
                                tile.width() * frame.width() / cover.width(), tile.height() * frame.height() / cover.height());
            painter.drawImage(tile, frame, source);
        }
    }
    const double start = xOf(_range.startMs());
    const double end = xOf(_range.endMs());
    // Painted while the rounded clip still holds, so the dimmed ends follow the strip's corners;
    // the frame and handles come after restore() and are not clipped.
    painter.fillRect(QRectF(s.left(), s.top(), start - s.left(), s.height()), _style.scrim);
    painter.fillRect(QRectF(end, s.top(), s.right() - end, s.height()), _style.scrim);
    painter.restore();

    // The kept range: a frame with a grip at each end.
    const QRectF kept(start, s.top(), std::max(end - start, 1.0), s.height());
    painter.setPen(QPen(_style.accent, kFrameStroke));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(kept.adjusted(kFrameStroke / 2, kFrameStroke / 2, -kFrameStroke / 2, -kFrameStroke / 2), 6, 6);
    painter.setPen(Qt::NoPen);
    painter.setBrush(_style.accent);
    const QRectF left(start, s.top(), kHandleWidth, s.height());
    const QRectF right(end - kHandleWidth, s.top(), kHandleWidth, s.height());
    for (const QRectF &handle : {left, right}) {
        painter.drawRoundedRect(handle, 6, 6);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(handle.center().x() - 1.5, handle.center().y() - 10, 3, 20), 1.5, 1.5);
        painter.setBrush(_style.accent);
    }
    paintTimeLine(painter);
}

void TrimRangeSlider::paintTimeLine(QPainter &painter) const
{
    const qint64 seconds = _range.durationMs() / 1000;
    if (seconds <= 0)
        return;
    const QRectF s = strip();
    const double perSecond = s.width() / (static_cast<double>(_range.durationMs()) / 1000.0);
    int step = kMarkSteps.back();
    // Takes the smallest step that is wide enough, or 600 if none is. For 60 seconds over 500
    // pixels a second is about 8.3 wide: a step of 5 gives 42, too little, and 10 gives 83.
    for (const int candidate : kMarkSteps) {
        if (candidate * perSecond >= kLabelRoom) {
            step = candidate;
            break;
        }
    }
    painter.setFont(DesktopTypography::sansFont(QFont::Normal, 10));
    const double top = kStripHeight + 3;
    for (qint64 at = 0; at <= seconds; at += step) {
        const double x = xOf(at * 1000);
        painter.setPen(QPen(_style.muted, 1));
        painter.drawLine(QPointF(x, top), QPointF(x, top + 5));
        const QString label = QStringLiteral("%1:%2").arg(at / 60).arg(at % 60, 2, 10, QLatin1Char('0'));
        const double w = kLabelRoom;
        // Keeps the first and last labels inside the widget: the mark for 0 lies at x = 10, where
        // a centred label would begin at -18, so it begins at 0.
        const double left = std::clamp(x - w / 2, 0.0, width() - w);
        painter.drawText(QRectF(left, top + 5, w, kTimeLineHeight - 8), Qt::AlignCenter, label);
    }
}

/*
 * Draws a round button whose icon is built from strokes and filled paths at paint time, so it
 * scales with the disc. The setters store the look and the caption and ask for a repaint, while
 * clicks and the pressed state come from QAbstractButton. The static paintGlyph() lays a 24-unit
 * grid over the box it is given, which lets other widgets draw the same icons. It leaves its pen
 * and brush on the painter, so a caller sets its own before drawing on.
 */
#include "features/calls/ui/call_control_button.h"

#include <QPainter>
#include <QPainterPath>

CallControlButton::CallControlButton(QWidget *parent, int discSize) : QAbstractButton(parent), _discSize(discSize)
{
    setCursor(Qt::PointingHandCursor);
    // A click or the Tab key does not move the keyboard focus to the button.
    setFocusPolicy(Qt::NoFocus);
    resize(sizeHint());
}

void CallControlButton::setLook(Glyph glyph, const QColor &disc)
{
    // Setting the same look again costs no repaint.
    if (_glyph == glyph && _disc == disc)
        return;
    _glyph = glyph;
    _disc = disc;
    update();
}

void CallControlButton::setCaption(const QString &caption)
{
    _caption = caption;
    resize(sizeHint());
    update();
}

QSize CallControlButton::sizeHint() const
{
    // The caption needs a gap of 6 and a line of 20 under the disc, and more width than the disc
    // has: a disc of 56 becomes 96 × 84.
    return _caption.isEmpty() ? QSize(_discSize, _discSize) : QSize(_discSize + 40, _discSize + 28);
}

void CallControlButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The disc is centred across but stays at the top, which leaves the space below to the
    // caption. In a width of 96 a disc of 56 starts at x = 20.
    const QRectF disc((width() - _discSize) / 2.0, 0, _discSize, _discSize);
    p.setPen(Qt::NoPen);
    // Pressed wins over hovered, as the pointer is usually over a pressed button too.
    p.setBrush(isDown() ? _disc.darker(120) : (underMouse() ? _disc.lighter(115) : _disc));
    p.drawEllipse(disc);
    // The glyph keeps its share of the disc at any size: 26 for a disc of 56, 52 for one of 112.
    const qreal glyphSize = _discSize * 26.0 / 56.0;
    paintGlyph(p, _glyph, QRectF(disc.center() - QPointF(glyphSize / 2, glyphSize / 2), QSizeF(glyphSize, glyphSize)), Qt::white);
    if (!_caption.isEmpty()) {
        QFont font = p.font();
        font.setPixelSize(14);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, _discSize + 6, width(), 20), Qt::AlignHCenter | Qt::AlignTop, _caption);
    }
}

// Simple line drawings (white on the disc): enough to tell the controls apart at a glance.
void CallControlButton::paintGlyph(QPainter &p, Glyph glyph, const QRectF &box, const QColor &ink)
{
    // One grid unit in pixels, taken from the width alone, so the box is expected to be square. A
    // box of 26 gives about 1.08, and a pen of about 2.17.
    const qreal u = box.width() / 24.0;
    const auto at = [&](qreal x, qreal y) { return box.topLeft() + QPointF(x * u, y * u); };
    QPen pen(ink, 2 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const auto slash = [&] { p.drawLine(at(3, 3), at(21, 21)); };
    switch (glyph) {
    case Glyph::Microphone:
    case Glyph::MicrophoneOff:
        p.setBrush(ink);
        p.drawRoundedRect(QRectF(at(9, 2), at(15, 14)), 3 * u, 3 * u);
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. From
        // 180° over another 180° is the lower half, the cradle under the capsule.
        p.drawArc(QRectF(at(5, 5), at(19, 17)), 180 * 16, 180 * 16);
        p.drawLine(at(12, 17), at(12, 21));
        if (glyph == Glyph::MicrophoneOff)
            slash();
        break;
    case Glyph::Speaker: {
        QPainterPath body;
        body.moveTo(at(3, 9));
        body.lineTo(at(7, 9));
        body.lineTo(at(12, 4));
        body.lineTo(at(12, 20));
        body.lineTo(at(7, 15));
        body.lineTo(at(3, 15));
        body.closeSubpath();
        p.setBrush(ink);
        p.drawPath(body);
        p.setBrush(Qt::NoBrush);
        // From -60° over 120° the arc passes through three o'clock, so both waves open to the
        // right.
        p.drawArc(QRectF(at(10, 7), at(18, 17)), -60 * 16, 120 * 16);
        p.drawArc(QRectF(at(10, 3), at(22, 21)), -60 * 16, 120 * 16);
        break;
    }
    case Glyph::Camera:
    case Glyph::CameraOff: {
        p.setBrush(ink);
        p.drawRoundedRect(QRectF(at(2, 6), at(15, 18)), 2 * u, 2 * u);
        QPainterPath lens;
        lens.moveTo(at(16, 10));
        lens.lineTo(at(22, 7));
        lens.lineTo(at(22, 17));
        lens.lineTo(at(16, 14));
        lens.closeSubpath();
        p.drawPath(lens);
        p.setBrush(Qt::NoBrush);
        if (glyph == Glyph::CameraOff)
            slash();
        break;
    }
    case Glyph::Hourglass:
        p.drawLine(at(6, 3), at(18, 3));
        p.drawLine(at(6, 21), at(18, 21));
        p.drawLine(at(7, 3), at(17, 21));
        p.drawLine(at(17, 3), at(7, 21));
        break;
    case Glyph::Share:
    case Glyph::StopShare:
        p.drawRoundedRect(QRectF(at(2, 4), at(22, 18)), 2 * u, 2 * u);
        p.drawLine(at(8, 21), at(16, 21));
        if (glyph == Glyph::Share) {
            p.drawLine(at(12, 15), at(12, 8));
            p.drawLine(at(9, 11), at(12, 8));
            p.drawLine(at(15, 11), at(12, 8));
        } else {
            p.drawLine(at(9, 8), at(15, 14));
            p.drawLine(at(15, 8), at(9, 14));
        }
        break;
    case Glyph::EndCall:
    case Glyph::Phone: {
        // The rotation must not reach what the caller draws next, so it is undone by the restore
        // below.
        p.save();
        p.translate(box.center());
        // Both glyphs share one handset path. Moving the origin to the box's centre and back makes
        // it turn in place, 135° clockwise for EndCall.
        p.rotate(glyph == Glyph::EndCall ? 135 : 0);
        p.translate(-box.center());
        QPainterPath handset;
        handset.moveTo(at(5, 3));
        handset.cubicTo(at(3, 10), at(12, 21), at(20, 19));
        handset.lineTo(at(21, 15));
        handset.lineTo(at(16, 13));
        handset.lineTo(at(14, 15));
        handset.cubicTo(at(11, 14), at(9, 12), at(8, 9));
        handset.lineTo(at(10, 7));
        handset.lineTo(at(8, 2));
        handset.closeSubpath();
        p.setBrush(ink);
        p.drawPath(handset);
        p.restore();
        break;
    }
    case Glyph::Minimize:
        p.drawLine(at(5, 9), at(12, 16));
        p.drawLine(at(19, 9), at(12, 16));
        break;
    }
}

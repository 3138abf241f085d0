/*
 * Draws one icon for each CardGlyph value as filled or stroked vector shapes. CardGlyphs::paint
 * sets up a GlyphGrid for the target box, then a switch picks the shape, whose coordinates are
 * grid units and not pixels of the box. Each case picks its own fill or stroke before it draws, so
 * none leans on what another case left in the painter. Inner detail is either cut out of the path
 * or painted in white on top.
 */
#include "widgets/history/card_glyphs.h"

#include "widgets/glyph_grid.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// A handset lying from the top left to the bottom right, filled.
void handset(QPainter &p, const QColor &color)
{
    GlyphPens::fill(p, color);
    QPainterPath path;
    // The outline runs along the inner curve to the lower right end, back along the outer curve
    // from (20, 21) to (3, 4), and round the upper left end. The two halves mirror each other
    // across the diagonal: (6.6, 10.8) becomes (24 - 10.8, 24 - 6.6) = (13.2, 17.4), so move
    // points in pairs.
    path.moveTo(6.6, 10.8);
    path.cubicTo(8.0, 13.6, 10.4, 16.0, 13.2, 17.4);
    path.lineTo(15.4, 15.2);
    path.cubicTo(15.7, 14.9, 16.1, 14.8, 16.4, 15.0);
    path.cubicTo(17.5, 15.4, 18.8, 15.6, 20.0, 15.6);
    path.cubicTo(20.6, 15.6, 21.0, 16.0, 21.0, 16.6);
    path.lineTo(21.0, 20.0);
    path.cubicTo(21.0, 20.6, 20.6, 21.0, 20.0, 21.0);
    path.cubicTo(10.6, 21.0, 3.0, 13.4, 3.0, 4.0);
    path.cubicTo(3.0, 3.4, 3.4, 3.0, 4.0, 3.0);
    path.lineTo(7.5, 3.0);
    path.cubicTo(8.1, 3.0, 8.5, 3.4, 8.5, 4.0);
    path.cubicTo(8.5, 5.3, 8.7, 6.5, 9.1, 7.6);
    path.cubicTo(9.2, 7.9, 9.1, 8.3, 8.9, 8.6);
    path.closeSubpath();
    p.drawPath(path);
}

} // namespace

void CardGlyphs::paint(QPainter &p, CardGlyph glyph, const QRectF &box, const QColor &color)
{
    // A named local, so it lives until the function returns and spans every drawing call below.
    const GlyphGrid grid(p, box, GlyphGrid::Fit::wholeBox);
    switch (glyph) {
    case CardGlyph::locationPin: {
        GlyphPens::fill(p, color);
        QPainterPath pin;
        pin.moveTo(12, 22);
        pin.cubicTo(12, 22, 4.5, 13.8, 4.5, 9.2);
        pin.cubicTo(4.5, 5, 7.9, 2, 12, 2);
        pin.cubicTo(16.1, 2, 19.5, 5, 19.5, 9.2);
        pin.cubicTo(19.5, 13.8, 12, 22, 12, 22);
        pin.closeSubpath();
        // Points in this circle lie inside two outlines, an even count, so the odd-even rule
        // leaves them unfilled and the background shows through.
        pin.addEllipse(QPointF(12, 9.2), 2.8, 2.8);
        pin.setFillRule(Qt::OddEvenFill);
        p.drawPath(pin);
        break;
    }
    case CardGlyph::map:
        GlyphPens::stroke(p, color, 1.8);
        p.drawPolygon(QPolygonF({QPointF(3, 6), QPointF(9, 3.5), QPointF(15, 6), QPointF(21, 3.5), QPointF(21, 18), QPointF(15, 20.5),
                                 QPointF(9, 18), QPointF(3, 20.5)}));
        p.drawLine(QPointF(9, 3.5), QPointF(9, 18));
        p.drawLine(QPointF(15, 6), QPointF(15, 20.5));
        break;
    case CardGlyph::coin:
        GlyphPens::fill(p, color);
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        // White goes over the disc just filled, so this detail stays white on any background,
        // unlike the pin's hole.
        GlyphPens::stroke(p, Qt::white, 1.8);
        p.drawEllipse(QPointF(12, 12), 6, 6);
        p.drawLine(QPointF(12, 8.5), QPointF(12, 15.5));
        break;
    case CardGlyph::gift:
        GlyphPens::fill(p, color);
        p.drawRect(QRectF(3, 8, 18, 4.5));
        p.drawRect(QRectF(4.5, 13.5, 15, 8));
        GlyphPens::stroke(p, color, 1.8);
        // The two loops touch at x = 12, since 9.5 + 2.5 = 14.5 - 2.5, right above the ribbon.
        p.drawEllipse(QPointF(9.5, 5.5), 2.5, 2);
        p.drawEllipse(QPointF(14.5, 5.5), 2.5, 2);
        GlyphPens::stroke(p, Qt::white, 1.6);
        p.drawLine(QPointF(12, 8), QPointF(12, 21.5));
        break;
    case CardGlyph::phone:
        handset(p, color);
        break;
    case CardGlyph::missedCall:
        GlyphPens::stroke(p, color, 2);
        p.drawPolyline(QPolygonF({QPointF(3, 8), QPointF(12, 16), QPointF(19, 9)}));
        p.drawPolyline(QPolygonF({QPointF(13.5, 9), QPointF(19, 9), QPointF(19, 14.5)}));
        break;
    case CardGlyph::outgoingCall:
        GlyphPens::stroke(p, color, 2);
        p.drawLine(QPointF(5, 19), QPointF(19, 5));
        p.drawPolyline(QPolygonF({QPointF(9, 5), QPointF(19, 5), QPointF(19, 15)}));
        break;
    case CardGlyph::incomingCall:
        GlyphPens::stroke(p, color, 2);
        p.drawLine(QPointF(19, 5), QPointF(5, 19));
        p.drawPolyline(QPolygonF({QPointF(5, 9), QPointF(5, 19), QPointF(15, 19)}));
        break;
    case CardGlyph::movie: {
        // The play mark is cut out, so the glyph reads on any background.
        GlyphPens::fill(p, color);
        QPainterPath frame;
        frame.addRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
        frame.addPolygon(QPolygonF({QPointF(10, 9), QPointF(15.5, 12), QPointF(10, 15), QPointF(10, 9)}));
        frame.setFillRule(Qt::OddEvenFill);
        p.drawPath(frame);
        break;
    }
    case CardGlyph::viewOnce: {
        GlyphPens::stroke(p, color, 1.8);
        p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 4, 4);
        QFont digit;
        digit.setPixelSize(11);
        digit.setBold(true);
        p.setFont(digit);
        p.setPen(color);
        p.drawText(QRectF(3.5, 3.5, 17, 17), Qt::AlignCenter, QStringLiteral("1"));
        break;
    }
    case CardGlyph::eyeOff: {
        GlyphPens::stroke(p, color, 1.8);
        QPainterPath eye;
        eye.moveTo(2.5, 12);
        // Both curves share their end points and mirror each other about y = 12. The lid peaks at
        // 12 - 0.75 × 5.5 = 7.875, clear of the pupil's top at 9.
        eye.cubicTo(5.5, 6.5, 18.5, 6.5, 21.5, 12);
        eye.cubicTo(18.5, 17.5, 5.5, 17.5, 2.5, 12);
        p.drawPath(eye);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        p.drawLine(QPointF(4, 4), QPointF(20, 20));
        break;
    }
    case CardGlyph::micOff:
        GlyphPens::stroke(p, color, 1.8);
        p.drawRoundedRect(QRectF(9, 3, 6, 11), 3, 3);
        // Angles are in sixteenths of a degree, anticlockwise from three o'clock: 200° to 340° is
        // the lower arc, whose lowest point (12, 18) is where the stem starts.
        p.drawArc(QRectF(5.5, 6, 13, 12), 200 * 16, 140 * 16);
        p.drawLine(QPointF(12, 18), QPointF(12, 21));
        p.drawLine(QPointF(4, 4), QPointF(20, 20));
        break;
    }
}

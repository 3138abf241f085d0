/*
 * Draws the feed's small icons as vectors, so one drawing serves different sizes and colours.
 * Every function first makes a GlyphGrid from the painter and the target box, then sets the pen
 * and brush through GlyphPens and draws with fixed coordinates on a square of 24 units centred on
 * (12, 12). The grid is a named local, so it lasts until the drawing is done. Where a glyph mixes
 * lines and solid parts, the order matters: each shape takes the pen and brush in force when it is
 * drawn.
 */
#include "features/world_feed/ui/world_feed_glyphs.h"

#include "widgets/glyph_grid.h"

#include <QPainter>
#include <QPainterPath>

namespace WorldFeedGlyphs {

void heart(QPainter &painter, const QRectF &box, const QColor &color, bool filled)
{
    const GlyphGrid grid(painter, box);
    QPainterPath path;
    path.moveTo(12, 20.5);
    path.cubicTo(5, 15.5, 2.5, 12, 2.5, 8.5);
    path.cubicTo(2.5, 5.5, 4.8, 3.5, 7.4, 3.5);
    path.cubicTo(9.3, 3.5, 11, 4.6, 12, 6.3);
    path.cubicTo(13, 4.6, 14.7, 3.5, 16.6, 3.5);
    path.cubicTo(19.2, 3.5, 21.5, 5.5, 21.5, 8.5);
    path.cubicTo(21.5, 12, 19, 15.5, 12, 20.5);
    path.closeSubpath();
    if (filled)
        GlyphPens::fill(painter, color);
    else
        GlyphPens::stroke(painter, color, 2.0);
    painter.drawPath(path);
}

void speechBubble(QPainter &painter, const QRectF &box, const QColor &color)
{
    const GlyphGrid grid(painter, box);
    GlyphPens::stroke(painter, color, 2.0);
    QPainterPath path;
    path.addRoundedRect(QRectF(3, 4, 18, 13), 4, 4);
    path.moveTo(8, 17);
    path.lineTo(6.5, 21);
    path.lineTo(12, 17);
    // The body and the tail meet along y = 17 from x = 8 to 12. Merged into one outline they show
    // no seam; stroked as they are, a line would cross the tail's root.
    painter.drawPath(path.simplified());
}

// Handed to WorldGlyphButton as a plain function, so its parameters have to stay painter, box and
// colour.
void paperPlane(QPainter &painter, const QRectF &box, const QColor &color)
{
    const GlyphGrid grid(painter, box);
    GlyphPens::stroke(painter, color, 2.0);
    QPainterPath path;
    path.moveTo(21.5, 2.5);
    path.lineTo(2.5, 10);
    path.lineTo(10.5, 13.5);
    path.lineTo(14, 21.5);
    path.closeSubpath();
    // A second stroke from the inner corner to the nose, which draws the fold of the paper.
    path.moveTo(10.5, 13.5);
    path.lineTo(21.5, 2.5);
    painter.drawPath(path);
}

void verticalDots(QPainter &painter, const QRectF &box, const QColor &color)
{
    const GlyphGrid grid(painter, box);
    GlyphPens::fill(painter, color);
    // Centres 7 apart around the middle, with a radius of 2: the column reaches from y = 3 to 21.
    for (const double y : {5.0, 12.0, 19.0})
        painter.drawEllipse(QPointF(12, y), 2, 2);
}

void search(QPainter &painter, const QRectF &box, const QColor &color)
{
    const GlyphGrid grid(painter, box);
    GlyphPens::stroke(painter, color, 2.0);
    painter.drawEllipse(QPointF(10.5, 10.5), 6.5, 6.5);
    // The handle starts at 15.5, just past the circle's edge on the diagonal, 10.5 + 6.5 * 0.707 =
    // 15.1; the width of the strokes closes that gap.
    painter.drawLine(QPointF(15.5, 15.5), QPointF(21, 21));
}

void add(QPainter &painter, const QRectF &box, const QColor &color)
{
    const GlyphGrid grid(painter, box);
    GlyphPens::stroke(painter, color, 2.2);
    painter.drawLine(QPointF(12, 5), QPointF(12, 19));
    painter.drawLine(QPointF(5, 12), QPointF(19, 12));
}

void explore(QPainter &painter, const QRectF &box, const QColor &color)
{
    const GlyphGrid grid(painter, box);
    GlyphPens::stroke(painter, color, 1.8);
    painter.drawEllipse(QPointF(12, 12), 9.5, 9.5);
    QPainterPath needle;
    // The two tips and the two side corners are each mirrored through (12, 12), for example 15.8
    // and 8.2, which keeps the needle centred in the ring.
    needle.moveTo(15.8, 8.2);
    needle.lineTo(13.6, 13.6);
    needle.lineTo(8.2, 15.8);
    needle.lineTo(10.4, 10.4);
    needle.closeSubpath();
    painter.drawPath(needle);
}

void error(QPainter &painter, const QRectF &box, const QColor &color)
{
    const GlyphGrid grid(painter, box);
    GlyphPens::stroke(painter, color, 1.8);
    painter.drawEllipse(QPointF(12, 12), 9.5, 9.5);
    painter.drawLine(QPointF(12, 7), QPointF(12, 13));
    // The switch to a solid fill comes after the ring and the bar, so it affects the dot alone.
    GlyphPens::fill(painter, color);
    painter.drawEllipse(QPointF(12, 16.5), 1.2, 1.2);
}

void people(QPainter &painter, const QRectF &box, const QColor &color)
{
    const GlyphGrid grid(painter, box);
    GlyphPens::stroke(painter, color, 1.8);
    painter.drawEllipse(QPointF(9, 8), 3.5, 3.5);
    // drawArc counts in sixteenths of a degree, so this is the upper half of the ellipse: the
    // shoulders peak at y = 14 and end at y = 20, halfway down the rectangle.
    painter.drawArc(QRectF(2.5, 14, 13, 12), 0, 180 * 16);
    painter.drawEllipse(QPointF(16.5, 9), 2.8, 2.8);
    painter.drawArc(QRectF(13, 15, 9, 9), 0, 180 * 16);
}

void close(QPainter &painter, const QRectF &box, const QColor &color)
{
    const GlyphGrid grid(painter, box);
    GlyphPens::stroke(painter, color, 2.0);
    painter.drawLine(QPointF(6, 6), QPointF(18, 18));
    painter.drawLine(QPointF(18, 6), QPointF(6, 18));
}

void copy(QPainter &painter, const QRectF &box, const QColor &color)
{
    const GlyphGrid grid(painter, box);
    GlyphPens::stroke(painter, color, 1.8);
    painter.drawRoundedRect(QRectF(8.5, 8.5, 12, 13), 2, 2);
    QPainterPath back;
    // The sheet behind is an open path that stops at x = 5.5 and y = 5.5, 3 units short of the
    // front sheet's edges at 8.5, so the two never cross.
    back.moveTo(5.5, 16.5);
    back.lineTo(4.5, 16.5);
    back.quadTo(3.5, 16.5, 3.5, 15.5);
    back.lineTo(3.5, 4.5);
    back.quadTo(3.5, 3.5, 4.5, 3.5);
    back.lineTo(14.5, 3.5);
    back.quadTo(15.5, 3.5, 15.5, 4.5);
    back.lineTo(15.5, 5.5);
    painter.drawPath(back);
}

void envelope(QPainter &painter, const QRectF &box, const QColor &color)
{
    const GlyphGrid grid(painter, box);
    GlyphPens::stroke(painter, color, 1.8);
    painter.drawRoundedRect(QRectF(3, 5.5, 18, 13), 2, 2);
    QPainterPath flap;
    flap.moveTo(3.5, 6.5);
    flap.lineTo(12, 13);
    flap.lineTo(20.5, 6.5);
    painter.drawPath(flap);
}

void systemShare(QPainter &painter, const QRectF &box, const QColor &color)
{
    const GlyphGrid grid(painter, box);
    GlyphPens::stroke(painter, color, 1.8);
    painter.drawLine(QPointF(8.2, 10.8), QPointF(15.8, 6.7));
    painter.drawLine(QPointF(8.2, 13.2), QPointF(15.8, 17.3));
    // The dots come after the lines and cover their ends, which lie about 2.5 units from the dots'
    // centres, inside the radius of 3.
    GlyphPens::fill(painter, color);
    painter.drawEllipse(QPointF(18, 5.5), 3, 3);
    painter.drawEllipse(QPointF(6, 12), 3, 3);
    painter.drawEllipse(QPointF(18, 18.5), 3, 3);
}

void at(QPainter &painter, const QRectF &box, const QColor &color)
{
    const GlyphGrid grid(painter, box);
    GlyphPens::stroke(painter, color, 1.8);
    painter.drawEllipse(QPointF(12, 12), 3.8, 3.8);
    QPainterPath ring;
    ring.moveTo(15.8, 8.5);
    ring.lineTo(15.8, 13.5);
    ring.cubicTo(15.8, 16.5, 20.5, 16.5, 20.5, 12);
    // Begins at angle 0, the point (20.5, 12) where the curve before it ended, so no joining line
    // appears. Unlike drawArc, arcTo takes whole degrees: 300 counter-clockwise leaves the ring
    // open at the lower right.
    ring.arcTo(QRectF(3.5, 3.5, 17, 17), 0, 300);
    painter.drawPath(ring);
}

void facebook(QPainter &painter, const QRectF &box, const QColor &color)
{
    const GlyphGrid grid(painter, box);
    GlyphPens::fill(painter, color);
    painter.drawEllipse(QPointF(12, 12), 10, 10);
    // The letter is white whatever colour is passed, which tints the disc alone; it has to be
    // drawn after the disc to be seen.
    GlyphPens::stroke(painter, Qt::white, 2.2);
    QPainterPath f;
    f.moveTo(13, 22);
    f.lineTo(13, 10.5);
    f.quadTo(13, 8, 15.5, 8);
    f.lineTo(16.5, 8);
    f.moveTo(10, 13);
    f.lineTo(16, 13);
    painter.drawPath(f);
}

void chatBubble(QPainter &painter, const QRectF &box, const QColor &color)
{
    const GlyphGrid grid(painter, box);
    GlyphPens::fill(painter, color);
    QPainterPath path;
    path.addEllipse(QRectF(2.5, 3, 19, 16));
    path.moveTo(5, 15);
    // The tail's tip, below the body's lower edge at y = 19; its two other points lie inside the
    // ellipse.
    path.lineTo(3, 21.5);
    path.lineTo(10, 18);
    painter.drawPath(path.simplified());
}

void flag(QPainter &painter, const QRectF &box, const QColor &color)
{
    const GlyphGrid grid(painter, box);
    GlyphPens::stroke(painter, color, 1.8);
    painter.drawLine(QPointF(5, 3), QPointF(5, 21));
    QPainterPath cloth;
    // Left open on purpose of the pole, which closes it at x = 5. The lower edge is the upper one
    // moved down by 9, so the cloth keeps one height along its wave.
    cloth.moveTo(5, 4);
    cloth.cubicTo(9, 2, 12, 6, 19, 4);
    cloth.lineTo(19, 13);
    cloth.cubicTo(12, 15, 9, 11, 5, 13);
    painter.drawPath(cloth);
}

// The phase counts turns: 0.25 gives a start angle of -1440 sixteenths, a quarter turn clockwise,
// and 1 looks the same as 0. The arc spans 270 degrees, and the gap of 90 makes the turning
// visible.
void spinner(QPainter &painter, const QRectF &box, const QColor &color, double phase)
{
    const GlyphGrid grid(painter, box);
    GlyphPens::stroke(painter, color, 2.4);
    painter.drawArc(QRectF(3, 3, 18, 18), static_cast<int>(-phase * 360 * 16), 270 * 16);
}

} // namespace WorldFeedGlyphs

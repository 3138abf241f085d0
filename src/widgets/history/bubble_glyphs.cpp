/*
 * Paints one small icon per call, with coordinates written on a 24-unit grid that is stretched
 * over the caller's box. The entry point opens the grid, then picks the glyph's case, which sets a
 * stroke or fill and draws its shapes in order, later ones on top. The pen and brush live in the
 * painter, so the shared helpers and the lines after them depend on what was set last. The grid
 * puts the painter back when the call ends.
 */
#include "widgets/history/bubble_glyphs.h"

#include "widgets/glyph_grid.h"

#include <QPainter>

namespace {

// A sheet with a folded corner, the base of the document glyphs.
void sheet(QPainter &p, const QColor &color)
{
    // This pen is still set on return, and callers may go on drawing with it.
    GlyphPens::stroke(p, color, 1.8);
    // The outline cuts the corner from (14, 2.5) to (19, 7.5); the polyline after it adds the two
    // inner edges of the fold.
    p.drawPolygon(QPolygonF({QPointF(6, 2.5), QPointF(14, 2.5), QPointF(19, 7.5), QPointF(19, 21.5), QPointF(6, 21.5)}));
    p.drawPolyline(QPolygonF({QPointF(14, 2.5), QPointF(14, 7.5), QPointF(19, 7.5)}));
}

// Draws with the pen the caller has set. The head's arms run 4.5 units out and up from the tip, at
// 45 degrees: a bottom of 15 puts their ends at (7.5, 10.5) and (16.5, 10.5).
void downArrow(QPainter &p, double top, double bottom)
{
    p.drawLine(QPointF(12, top), QPointF(12, bottom));
    p.drawPolyline(QPolygonF({QPointF(7.5, bottom - 4.5), QPointF(12, bottom), QPointF(16.5, bottom - 4.5)}));
}

} // namespace

void BubbleGlyphs::paint(QPainter &p, BubbleGlyph glyph, const QRectF &box, const QColor &color)
{
    // Has to be a named object: a temporary would restore the painter before the first shape was
    // drawn.
    const GlyphGrid grid(p, box, GlyphGrid::Fit::wholeBox);
    // There is no default case, so a new enumerator draws nothing until it gets a case here.
    switch (glyph) {
    case BubbleGlyph::clock:
        GlyphPens::stroke(p, color, 2);
        p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        p.drawPolyline(QPolygonF({QPointF(12, 7), QPointF(12, 12), QPointF(15.5, 14)}));
        break;
    case BubbleGlyph::singleTick:
        GlyphPens::stroke(p, color, 2);
        p.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(9.5, 17), QPointF(19, 7.5)}));
        break;
    case BubbleGlyph::doubleTick:
        GlyphPens::stroke(p, color, 2);
        p.drawPolyline(QPolygonF({QPointF(1.5, 12.5), QPointF(6, 17), QPointF(15.5, 7.5)}));
        // The second tick is the first moved 5 units right, with its short arm cut. A whole arm
        // would cross the first tick's long arm at (8.5, 14.5); this one starts just past that
        // point.
        p.drawPolyline(QPolygonF({QPointF(9.5, 15.5), QPointF(11, 17), QPointF(20.5, 7.5)}));
        break;
    case BubbleGlyph::errorOutline:
    case BubbleGlyph::infoOutline: {
        GlyphPens::stroke(p, color, 2);
        p.drawEllipse(QPointF(12, 12), 9, 9);
        // The two marks mirror each other about y = 12: the error stem runs from 7 to 13 with its
        // dot at 16.5, the info stem from 11 to 17 with its dot at 7.5.
        const bool error = glyph == BubbleGlyph::errorOutline;
        p.drawLine(QPointF(12, error ? 7 : 11), QPointF(12, error ? 13 : 17));
        // Switches to filling only after the ring, which would otherwise come out as a solid disc.
        GlyphPens::fill(p, color);
        p.drawEllipse(QPointF(12, error ? 16.5 : 7.5), 1.3, 1.3);
        break;
    }
    case BubbleGlyph::check:
        GlyphPens::stroke(p, color, 3);
        p.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19, 7.5)}));
        break;
    case BubbleGlyph::play: {
        GlyphPens::fill(p, color);
        p.drawPolygon(QPolygonF({QPointF(8, 5), QPointF(19, 12), QPointF(8, 19)}));
        break;
    }
    case BubbleGlyph::imageOutline:
        GlyphPens::stroke(p, color, 1.8);
        p.drawRoundedRect(QRectF(3.5, 4.5, 17, 15), 2, 2);
        p.drawPolyline(QPolygonF({QPointF(5, 17), QPointF(10, 11.5), QPointF(14, 15.5), QPointF(16, 13.5), QPointF(19.5, 17)}));
        p.drawEllipse(QPointF(15.5, 8.5), 1.5, 1.5);
        break;
    case BubbleGlyph::videoCamera:
        GlyphPens::fill(p, color);
        p.drawRoundedRect(QRectF(3, 7, 12.5, 10), 2, 2);
        p.drawPolygon(QPolygonF({QPointF(16.5, 11), QPointF(21, 8), QPointF(21, 16), QPointF(16.5, 13)}));
        break;
    case BubbleGlyph::hourglassDisabled:
        GlyphPens::stroke(p, color, 1.8);
        // One line draws both halves by passing through the centre (12, 12) twice; a polyline does
        // not close itself, so the first point is repeated at the end.
        p.drawPolyline(QPolygonF({QPointF(7, 3.5), QPointF(17, 3.5), QPointF(17, 7), QPointF(12, 12), QPointF(17, 17), QPointF(17, 20.5),
                                  QPointF(7, 20.5), QPointF(7, 17), QPointF(12, 12), QPointF(7, 7), QPointF(7, 3.5)}));
        p.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
        break;
    case BubbleGlyph::stories:
        GlyphPens::stroke(p, color, 1.8);
        // Qt takes arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // Starting at 100° and spanning 340° ends at 80°, which leaves a 20° gap at the top.
        p.drawArc(QRectF(3, 3, 18, 18), 100 * 16, 340 * 16);
        p.drawEllipse(QPointF(12, 12), 4.5, 4.5);
        break;
    case BubbleGlyph::groups:
        GlyphPens::fill(p, color);
        p.drawEllipse(QPointF(12, 8), 3.2, 3.2);
        p.drawEllipse(QPointF(5.5, 9.5), 2.3, 2.3);
        p.drawEllipse(QPointF(18.5, 9.5), 2.3, 2.3);
        // The bodies overlap from x = 6.5 to 8.5 and from 15.5 to 17.5, so in an opaque colour
        // they merge into one silhouette.
        p.drawRoundedRect(QRectF(6.5, 13, 11, 6), 3, 3);
        p.drawRoundedRect(QRectF(1.5, 14, 7, 5), 2.5, 2.5);
        p.drawRoundedRect(QRectF(15.5, 14, 7, 5), 2.5, 2.5);
        break;
    case BubbleGlyph::pause:
        GlyphPens::fill(p, color);
        p.drawRect(QRectF(6.5, 5, 4, 14));
        p.drawRect(QRectF(13.5, 5, 4, 14));
        break;
    case BubbleGlyph::brokenImage:
        GlyphPens::stroke(p, color, 1.8);
        // Two open outlines: on the left the upper one stops at y = 13 and the lower one starts at
        // 16.5, so the frame looks torn across.
        p.drawPolyline(QPolygonF({QPointF(20.5, 11), QPointF(20.5, 4.5), QPointF(3.5, 4.5), QPointF(3.5, 13), QPointF(7, 10), QPointF(11, 14),
                                  QPointF(15, 10), QPointF(20.5, 15)}));
        p.drawPolyline(QPolygonF({QPointF(3.5, 16.5), QPointF(3.5, 19.5), QPointF(20.5, 19.5), QPointF(20.5, 18.5)}));
        break;
    case BubbleGlyph::pdfDocument:
        sheet(p, color);
        GlyphPens::fill(p, color);
        p.drawRect(QRectF(3, 11.5, 14, 7));
        // The band must be down before the white letters go on it. The brush from the fill stays
        // set, but polylines are not filled, so the letters remain outlines.
        p.setPen(QPen(Qt::white, 1.2));
        p.drawPolyline(QPolygonF({QPointF(5, 17), QPointF(5, 13), QPointF(7, 13), QPointF(7, 15), QPointF(5, 15)}));
        p.drawPolyline(QPolygonF({QPointF(9, 13), QPointF(9, 17), QPointF(11, 16), QPointF(11, 14), QPointF(9, 13)}));
        p.drawPolyline(QPolygonF({QPointF(15, 13), QPointF(13, 13), QPointF(13, 17)}));
        p.drawLine(QPointF(13, 15), QPointF(14.5, 15));
        break;
    case BubbleGlyph::textDocument:
        sheet(p, color);
        // Uses the stroke pen that the sheet left set.
        p.drawLine(QPointF(9, 12), QPointF(16, 12));
        p.drawLine(QPointF(9, 15), QPointF(16, 15));
        p.drawLine(QPointF(9, 18), QPointF(13.5, 18));
        break;
    case BubbleGlyph::tableChart:
        GlyphPens::stroke(p, color, 1.8);
        p.drawRoundedRect(QRectF(3.5, 4.5, 17, 15), 1.5, 1.5);
        p.drawLine(QPointF(3.5, 9.5), QPointF(20.5, 9.5));
        p.drawLine(QPointF(3.5, 14.5), QPointF(20.5, 14.5));
        p.drawLine(QPointF(9.5, 4.5), QPointF(9.5, 19.5));
        break;
    case BubbleGlyph::genericFile:
        sheet(p, color);
        break;
    case BubbleGlyph::download:
        GlyphPens::stroke(p, color, 2);
        downArrow(p, 3.5, 15);
        p.drawLine(QPointF(5, 20), QPointF(19, 20));
        break;
    case BubbleGlyph::downloading:
        GlyphPens::stroke(p, color, 2);
        downArrow(p, 8, 15);
        // Starting at 120° and spanning 300° ends at 60°, so the ring is open for 60° at the top,
        // above the arrow.
        p.drawArc(QRectF(3, 2.5, 18, 18), 120 * 16, 300 * 16);
        break;
    case BubbleGlyph::openInNew:
        GlyphPens::stroke(p, color, 2);
        // The frame stops at (11, 4.5) and (19.5, 13), leaving its top right corner free for the
        // arrow.
        p.drawPolyline(QPolygonF({QPointF(11, 4.5), QPointF(4.5, 4.5), QPointF(4.5, 19.5), QPointF(19.5, 19.5), QPointF(19.5, 13)}));
        p.drawLine(QPointF(11, 13), QPointF(19.5, 4.5));
        p.drawPolyline(QPolygonF({QPointF(14, 4.5), QPointF(19.5, 4.5), QPointF(19.5, 10)}));
        break;
    case BubbleGlyph::folder:
        GlyphPens::stroke(p, color, 1.8);
        p.drawPolygon(QPolygonF({QPointF(2.5, 5.5), QPointF(9.5, 5.5), QPointF(11.5, 7.5), QPointF(21.5, 7.5), QPointF(21.5, 19.5), QPointF(2.5, 19.5)}));
        break;
    }
}

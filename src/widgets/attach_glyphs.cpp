/*
 * Draws small line icons as vector shapes, so one set of coordinates serves every size and pixel
 * density. Painting first puts the painter on a 24-unit grid fitted to the target box, then sets
 * an outline pen in the requested colour, and then runs the branch for the glyph. Branches that
 * need solid shapes replace that pen with a fill before they draw. The pixmap route hands the same
 * painting code to a shared helper, so an icon looks alike whether it is painted directly or
 * through a pixmap.
 */
#include "widgets/attach_glyphs.h"

#include "widgets/glyph_grid.h"

#include <QPainter>
#include <QPainterPath>

namespace AttachGlyphs {

void paint(QPainter &p, AttachGlyph glyph, const QRectF &box, const QColor &color)
{
    // All coordinates below are grid units from 0 to 24, so this has to come before the first draw
    // call.
    const GlyphGrid grid(p, box);
    GlyphPens::stroke(p, color);
    // There is no default branch: an enumerator without a case draws nothing, and compilers that
    // check enum switches can report it.
    switch (glyph) {
    case AttachGlyph::photoLibrary:
        p.drawRoundedRect(QRectF(QPointF(7, 3), QPointF(21, 17)), 1.5, 1.5);
        // The open corner shows the edge of a second picture, 4 units left of and 4 below the
        // front frame.
        p.drawPolyline(QPolygonF({QPointF(3, 7), QPointF(3, 21), QPointF(17, 21)}));
        p.drawPolyline(QPolygonF({QPointF(8.5, 15), QPointF(12, 10.5), QPointF(14.5, 13.5), QPointF(16, 12), QPointF(19.5, 15)}));
        break;
    case AttachGlyph::camera: {
        QPainterPath body;
        body.moveTo(3, 8);
        body.lineTo(7, 8);
        body.lineTo(9, 5);
        body.lineTo(15, 5);
        body.lineTo(17, 8);
        body.lineTo(21, 8);
        body.lineTo(21, 19);
        body.lineTo(3, 19);
        body.closeSubpath();
        p.drawPath(body);
        p.drawEllipse(QPointF(12, 13.2), 3.6, 3.6);
        break;
    }
    case AttachGlyph::document:
    // Both glyphs share the sheet with its 5 by 5 cut corner and the fold across it; only
    // `document` adds lines of text.
    case AttachGlyph::file: {
        QPainterPath page;
        page.moveTo(6, 2.5);
        page.lineTo(14, 2.5);
        page.lineTo(19, 7.5);
        page.lineTo(19, 21.5);
        page.lineTo(6, 21.5);
        page.closeSubpath();
        p.drawPath(page);
        p.drawPolyline(QPolygonF({QPointF(14, 2.5), QPointF(14, 7.5), QPointF(19, 7.5)}));
        if (glyph == AttachGlyph::document) {
            p.drawLine(QPointF(9, 12), QPointF(16, 12));
            p.drawLine(QPointF(9, 15.5), QPointF(16, 15.5));
            p.drawLine(QPointF(9, 19), QPointF(13.5, 19));
        }
        break;
    }
    case AttachGlyph::audioTrack:
        // The stem stands on the right edge of the note head: 11.5 + 3.5 = 15.
        p.drawLine(QPointF(15, 4), QPointF(15, 16.5));
        p.drawLine(QPointF(15, 4), QPointF(20, 5.5));
        p.drawEllipse(QPointF(11.5, 17), 3.5, 3);
        break;
    case AttachGlyph::locationPin: {
        QPainterPath pin;
        pin.moveTo(12, 22);
        // The first control point equals the start, so the curve leaves the tip straight towards
        // (4.5, 14.5), at 45 degrees. That keeps the tip pointed, while the second control point,
        // directly below the end, makes the side run vertically into the head.
        pin.cubicTo(QPointF(12, 22), QPointF(4.5, 14.5), QPointF(4.5, 9.5));
        pin.cubicTo(QPointF(4.5, 5.3), QPointF(7.9, 2), QPointF(12, 2));
        pin.cubicTo(QPointF(16.1, 2), QPointF(19.5, 5.3), QPointF(19.5, 9.5));
        pin.cubicTo(QPointF(19.5, 14.5), QPointF(12, 22), QPointF(12, 22));
        p.drawPath(pin);
        p.drawEllipse(QPointF(12, 9.5), 2.6, 2.6);
        break;
    }
    case AttachGlyph::contactCard:
        p.drawRoundedRect(QRectF(QPointF(2.5, 4.5), QPointF(21.5, 19.5)), 2, 2);
        p.drawEllipse(QPointF(8.5, 10), 2.2, 2.2);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: this
        // runs from 20 to 160 degrees, the shoulders under the head.
        p.drawArc(QRectF(QPointF(4.5, 13), QPointF(12.5, 19.5)), 20 * 16, 140 * 16);
        p.drawLine(QPointF(14.5, 9.5), QPointF(18.5, 9.5));
        p.drawLine(QPointF(14.5, 13), QPointF(18.5, 13));
        break;
    case AttachGlyph::pollChart:
        p.drawRoundedRect(QRectF(QPointF(3, 3), QPointF(21, 21)), 2, 2);
        p.drawLine(QPointF(8, 17), QPointF(8, 11));
        p.drawLine(QPointF(12, 17), QPointF(12, 7));
        p.drawLine(QPointF(16, 17), QPointF(16, 13));
        break;
    case AttachGlyph::taskDone:
        p.drawRoundedRect(QRectF(QPointF(4, 4), QPointF(20, 21)), 2, 2);
        p.drawLine(QPointF(9, 2.5), QPointF(15, 2.5));
        p.drawPolyline(QPolygonF({QPointF(8, 13), QPointF(11, 16), QPointF(16.5, 10)}));
        break;
    case AttachGlyph::wallet:
        p.drawRoundedRect(QRectF(QPointF(3, 6), QPointF(21, 20)), 2, 2);
        p.drawLine(QPointF(5, 6), QPointF(16, 3));
        p.drawRoundedRect(QRectF(QPointF(15, 11), QPointF(21, 15)), 1, 1);
        break;
    case AttachGlyph::brokenImage:
        // The two torn edges are the same zigzag 4 units apart (10 and 14, 13 and 17), so move
        // them together. Each outline repeats its first point because drawPolyline does not close
        // the shape.
        p.drawPolyline(QPolygonF({QPointF(3, 11), QPointF(3, 3), QPointF(21, 3), QPointF(21, 10), QPointF(17, 13), QPointF(13, 10), QPointF(9, 13), QPointF(5, 10), QPointF(3, 11)}));
        p.drawPolyline(QPolygonF({QPointF(3, 15), QPointF(3, 21), QPointF(21, 21), QPointF(21, 14), QPointF(17, 17), QPointF(13, 14), QPointF(9, 17), QPointF(5, 14), QPointF(3, 15)}));
        break;
    case AttachGlyph::videoCamera:
        p.drawRoundedRect(QRectF(QPointF(2.5, 6), QPointF(15.5, 18)), 2, 2);
        p.drawPolygon(QPolygonF({QPointF(15.5, 10.5), QPointF(21.5, 7), QPointF(21.5, 17), QPointF(15.5, 13.5)}));
        break;
    case AttachGlyph::stackedRows:
        p.drawRoundedRect(QRectF(QPointF(3, 4), QPointF(21, 10)), 1.5, 1.5);
        p.drawRoundedRect(QRectF(QPointF(3, 14), QPointF(21, 20)), 1.5, 1.5);
        break;
    case AttachGlyph::play:
        GlyphPens::fill(p, color);
        p.drawPolygon(QPolygonF({QPointF(8, 5), QPointF(19, 12), QPointF(8, 19)}));
        break;
    case AttachGlyph::pause:
        GlyphPens::fill(p, color);
        // The bars mirror each other about x = 12: 6.5 + 17.5 = 24 and 10 + 14 = 24.
        p.drawRect(QRectF(QPointF(6.5, 5), QPointF(10, 19)));
        p.drawRect(QRectF(QPointF(14, 5), QPointF(17.5, 19)));
        break;
    case AttachGlyph::trash:
        p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
        p.drawPolyline(QPolygonF({QPointF(9, 6.5), QPointF(9.5, 3.5), QPointF(14.5, 3.5), QPointF(15, 6.5)}));
        // Left open at the top, where the lid line at y = 6.5 already closes the bin.
        p.drawPolyline(QPolygonF({QPointF(6, 6.5), QPointF(7, 21), QPointF(17, 21), QPointF(18, 6.5)}));
        p.drawLine(QPointF(10, 10.5), QPointF(10, 17));
        p.drawLine(QPointF(14, 10.5), QPointF(14, 17));
        break;
    case AttachGlyph::checkCircle: {
        GlyphPens::fill(p, color);
        p.drawEllipse(QPointF(12, 12), 10, 10);
        // The tick goes on after the disc, which would otherwise cover it. It is white whatever
        // `color` is, so the colour tints only the disc.
        GlyphPens::stroke(p, Qt::white, 2.2);
        p.drawPolyline(QPolygonF({QPointF(7.5, 12.5), QPointF(10.5, 15.5), QPointF(16.5, 9)}));
        break;
    }
    case AttachGlyph::radioCircle:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        break;
    case AttachGlyph::close:
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case AttachGlyph::plus:
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case AttachGlyph::search:
        p.drawEllipse(QPointF(10.5, 10.5), 6, 6);
        // The handle starts just outside the lens, whose rim on the diagonal lies at about 10.5 +
        // 6 × 0.707 = 14.7.
        p.drawLine(QPointF(15, 15), QPointF(20.5, 20.5));
        break;
    }
}

QPixmap pixmap(AttachGlyph glyph, int size, const QColor &color, double devicePixelRatio)
{
    // The lambda holds references to this call's arguments, so it must run before the function
    // returns and must not be stored.
    return glyphPixmap(size, devicePixelRatio, [&](QPainter &painter, const QRectF &box) { paint(painter, glyph, box, color); });
}

} // namespace AttachGlyphs

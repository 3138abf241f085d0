/*
 * Declares stand-alone icon painters that share one shape: the caller's painter, a target box and
 * a colour. Size, place and animation state stay with the caller, so a widget that repaints can
 * draw the same icon anywhere and pass in what has changed.
 */
#pragma once

#include <QColor>
#include <QRectF>

// A forward declaration is enough as only references are taken; a caller includes QPainter itself
// to create one.
class QPainter;

// The world feed's painted icons, drawn on the 24-unit glyph grid into `box`.
namespace WorldFeedGlyphs {
// Takes both looks through `filled`, so the caller picks one at each paint.
void heart(QPainter &painter, const QRectF &box, const QColor &color, bool filled);
void speechBubble(QPainter &painter, const QRectF &box, const QColor &color);
void paperPlane(QPainter &painter, const QRectF &box, const QColor &color);
void verticalDots(QPainter &painter, const QRectF &box, const QColor &color);
void search(QPainter &painter, const QRectF &box, const QColor &color);
void add(QPainter &painter, const QRectF &box, const QColor &color);
void explore(QPainter &painter, const QRectF &box, const QColor &color);
void error(QPainter &painter, const QRectF &box, const QColor &color);
void people(QPainter &painter, const QRectF &box, const QColor &color);
void close(QPainter &painter, const QRectF &box, const QColor &color);
void copy(QPainter &painter, const QRectF &box, const QColor &color);
void envelope(QPainter &painter, const QRectF &box, const QColor &color);
void systemShare(QPainter &painter, const QRectF &box, const QColor &color);
void at(QPainter &painter, const QRectF &box, const QColor &color);
void facebook(QPainter &painter, const QRectF &box, const QColor &color);
void chatBubble(QPainter &painter, const QRectF &box, const QColor &color);
void flag(QPainter &painter, const QRectF &box, const QColor &color);
// An open arc turning with `phase` (0..1): a loading ring.
void spinner(QPainter &painter, const QRectF &box, const QColor &color, double phase);
} // namespace WorldFeedGlyphs

#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>

class QPainter;

// Shared pieces of the viewer's painting.
namespace MediaViewerPaint {

inline QColor accent() { return QColor(0x00, 0x80, 0x69); }
inline QColor muted() { return QColor(0x66, 0x77, 0x81); }
inline QColor ink() { return QColor(0x11, 0x1B, 0x21); }

// A progress ring of `diameter` centred at `centre`: a three-quarter arc that turns with
// `phase` (0..1).
void paintRing(QPainter &painter, QPointF centre, double diameter, double stroke, const QColor &color, double phase = 0.0);
// The error block of a page: a 48 px error icon, 8 px, then `text`, all in the muted colour,
// centred in `area`.
void paintError(QPainter &painter, const QRectF &area, const QString &text);

} // namespace MediaViewerPaint

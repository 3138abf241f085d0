/*
 * Draws the progress ring and the error block from plain geometry, with pen changes kept between
 * save and restore so the caller's pen survives.
 */
#include "features/media_gallery/ui/media_viewer_paint.h"

#include "features/media_gallery/ui/media_glyphs.h"

#include <QFontMetricsF>
#include <QPainter>

namespace MediaViewerPaint {

void paintRing(QPainter &painter, QPointF centre, double diameter, double stroke, const QColor &color, double phase)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Half the stroke falls outside the path, so a diameter of 20 with stroke 2 needs radius 9.
    const double r = (diameter - stroke) / 2;
    const QRectF box(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
    QPen pen(color, stroke, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    // Qt counts sixteenths of a degree, anticlockwise from three o'clock. Phase 0 starts at the
    // top, 0.25 at three o'clock, and the negative span runs clockwise.
    painter.drawArc(box, static_cast<int>(16 * (90 - 360 * phase)), -16 * 270);
    painter.restore();
}

void paintError(QPainter &painter, const QRectF &area, const QString &text)
{
    const QFontMetricsF metrics(painter.font());
    const double height = 48 + 8 + metrics.height();
    const double top = area.center().y() - height / 2;
    MediaGlyphs::paint(painter, MediaGlyph::errorOutline, QRectF(area.center().x() - 24, top, 48, 48), muted());
    painter.save();
    painter.setPen(muted());
    painter.drawText(QRectF(area.left(), top + 56, area.width(), metrics.height()), Qt::AlignHCenter | Qt::AlignTop, text);
    painter.restore();
}

} // namespace MediaViewerPaint

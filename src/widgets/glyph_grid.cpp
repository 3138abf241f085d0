/*
 * Maps a grid of 24 units onto a box while a scoped object lives, sets pens and brushes for
 * drawing in it, and renders small pixmaps through a callback.
 */
#include "widgets/glyph_grid.h"

#include <QPainter>
#include <QPen>

GlyphGrid::GlyphGrid(QPainter &painter, const QRectF &box, Fit fit)
    : _painter(painter)
{
    QRectF target = box;
    if (fit == Fit::centredSquare) {
        const double side = qMin(box.width(), box.height());
        // A 40 × 20 box at the origin gives a square of side 20 that starts at x = 10.
        target = QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    }
    _painter.save();
    _painter.setRenderHint(QPainter::Antialiasing);
    // Moves before scaling: in the other order the corner would be multiplied by the scale.
    _painter.translate(target.topLeft());
    _painter.scale(target.width() / kUnits, target.height() / kUnits);
}

GlyphGrid::~GlyphGrid()
{
    _painter.restore();
}

namespace GlyphPens {

void stroke(QPainter &painter, const QColor &color, double width)
{
    painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
}

void fill(QPainter &painter, const QColor &color)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
}

} // namespace GlyphPens

QPixmap glyphPixmap(int size, double devicePixelRatio, const std::function<void(QPainter &, const QRectF &)> &paint)
{
    QPixmap image(QSize(size, size) * devicePixelRatio);
    // Set before the painter opens, so that `paint` works in logical units: size 20 at ratio 2 is
    // 40 pixels wide but still drawn as 20.
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, QRectF(0, 0, size, size));
    return image;
}

#pragma once

#include <QBrush>
#include <QByteArrayView>
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QString>

#include <vector>

class QPainter;

// A built-in glyph read from the few words of SVG our glyph sets are written in: one <svg> with a
// viewBox holding path (every path command, implicit repeats, compact numbers), circle and rect
// (rx, ry) elements, each with fill, fill-rule, stroke, stroke-width, stroke-linecap and
// stroke-linejoin. It draws what an SVG renderer draws for them, so the program needs no SVG
// library. Anything beyond those words is refused with a reason, never skipped: a glyph source is
// ours, so one outside them is a mistake to mend, not a picture to guess at.
class GlyphDrawing {
public:
    struct Shape {
        QPainterPath outline; // in view box units, with the fill rule asked for
        QPen pen;             // Qt::NoPen when not stroked
        QBrush brush;         // Qt::NoBrush when not filled
    };

    // The drawing, or an invalid one whose error() names the first thing outside the subset.
    [[nodiscard]] static GlyphDrawing read(QByteArrayView source);
    // `source` read and drawn to fill `pixels`, in `color` alone where it covers (the glyph's own
    // colours only say what is covered). A source that does not read stops a debug build.
    [[nodiscard]] static QImage tinted(QByteArrayView source, QSize pixels, const QColor &color);

    [[nodiscard]] bool isValid() const { return _error.isEmpty(); }
    [[nodiscard]] const QString &error() const { return _error; }
    // Draws the view box scaled onto `target`, with the painter's render hints.
    void paint(QPainter &painter, const QRectF &target) const;

private:
    QRectF _viewBox;
    std::vector<Shape> _shapes;
    QString _error;
};

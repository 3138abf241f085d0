#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>

#include <functional>

class QPainter;

// The painted glyphs (attachment menu, composer, bubbles, cards, voice recorder, sign-in) are
// drawn like the SVG icons they follow: in units of a 24 × 24 grid. While a GlyphGrid lives, the
// painter draws in those units onto `box`, antialiased; its earlier state comes back when the
// grid goes.
class GlyphGrid {
public:
    enum class Fit {
        centredSquare, // the largest square centred in the box: the glyph keeps its aspect
        wholeBox,      // the grid stretched over the whole box
    };

    GlyphGrid(QPainter &painter, const QRectF &box, Fit fit = Fit::centredSquare);
    ~GlyphGrid();
    GlyphGrid(const GlyphGrid &) = delete;
    GlyphGrid &operator=(const GlyphGrid &) = delete;

    static constexpr double kUnits = 24.0;

private:
    QPainter &_painter;
};

namespace GlyphPens {
// Lines `width` units wide in `color`, with round caps and joins; shapes are not filled.
void stroke(QPainter &painter, const QColor &color, double width = 1.8);
// Shapes filled with `color`, without an outline.
void fill(QPainter &painter, const QColor &color);
} // namespace GlyphPens

// A transparent `size` × `size` pixmap at `devicePixelRatio` holding what `paint` draws into the
// box it is handed.
[[nodiscard]] QPixmap glyphPixmap(int size, double devicePixelRatio, const std::function<void(QPainter &, const QRectF &)> &paint);

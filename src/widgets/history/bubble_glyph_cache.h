#pragma once

#include "widgets/history/bubble_glyphs.h"

// Bubble glyphs drawn from images rendered once and kept, a bounded number of them: stroking
// the glyphs' paths again on every paint is what made repainting a tile that shows several of
// them slow. An image is kept per glyph, box size, colour, device pixel ratio and the box's
// position within a device pixel, so what lands on screen is what BubbleGlyphs::paint draws.
// UI thread only.
namespace BubbleGlyphCache {
// Draws like BubbleGlyphs::paint. Painters that rotate, shear, scale beyond the device's pixel
// ratio, draw translucent or compose other than over get the vectors.
void paint(QPainter &painter, BubbleGlyph glyph, const QRectF &box, const QColor &color);
} // namespace BubbleGlyphCache

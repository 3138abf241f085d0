#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>

class QPainter;

// The line icons of the chat view's composer and drop overlay that the shell set lacks.
enum class ComposerGlyph { emoji, attach, send, microphone, bold, italic, strikethrough, code, close, cloudUpload };

namespace ComposerGlyphs {
// Draws the glyph into the square centred in `box`.
void paint(QPainter &painter, ComposerGlyph glyph, const QRectF &box, const QColor &color);
[[nodiscard]] QPixmap pixmap(ComposerGlyph glyph, int size, const QColor &color, double devicePixelRatio = 1.0);
} // namespace ComposerGlyphs

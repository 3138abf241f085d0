#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// The small line icons of a message bubble, drawn as vectors into a square box so they stay
// sharp at any scale: delivery marks, the deleted and failed marks, the selection check and the
// quote and strip placeholders, and the marks of the attachment tiles.
enum class BubbleGlyph {
    clock,
    singleTick,
    doubleTick,
    errorOutline,
    infoOutline,
    check,
    play,
    imageOutline,
    videoCamera,
    hourglassDisabled,
    stories,
    groups,
    pause,
    brokenImage,
    pdfDocument,
    textDocument,
    tableChart,
    genericFile,
    download,
    downloading,
    openInNew,
    folder,
};

namespace BubbleGlyphs {
void paint(QPainter &painter, BubbleGlyph glyph, const QRectF &box, const QColor &color);
} // namespace BubbleGlyphs

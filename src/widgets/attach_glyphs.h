#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>

class QPainter;

// The icons of the attachment menu, the pending-file thumbnails, the media send preview and the
// poll card, drawn with the painter on a 24-unit grid in one colour.
enum class AttachGlyph {
    photoLibrary,
    camera,
    document,
    audioTrack,
    locationPin,
    contactCard,
    pollChart,
    taskDone,
    wallet,
    brokenImage,
    videoCamera,
    file,
    stackedRows,
    play,
    pause,
    trash,
    checkCircle,
    radioCircle,
    close,
    plus,
    search,
};

namespace AttachGlyphs {
// Draws the glyph into the square centred in `box`.
void paint(QPainter &painter, AttachGlyph glyph, const QRectF &box, const QColor &color);
[[nodiscard]] QPixmap pixmap(AttachGlyph glyph, int size, const QColor &color, double devicePixelRatio = 1.0);
} // namespace AttachGlyphs

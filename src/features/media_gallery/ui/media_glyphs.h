#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

// The line icons of the media viewer and the shared-media screen, written as SVG on a 24 × 24 grid
// (drawn by GlyphDrawing) and tinted to one colour.
enum class MediaGlyph {
    zoomIn,
    zoomOut,
    chatBubbleOutline,
    reply,
    pushPin,
    addReaction,
    download,
    moreVertical,
    close,
    chevronLeft,
    chevronRight,
    play,
    playCircleOutline,
    copy,
    share,
    infoOutline,
    deleteOutline,
    downloadForOffline,
    folderOpen,
    errorOutline,
    brokenImage,
    imageOutline,
    videoCamera,
    documentOutline,
    pdf,
    article,
    tableChart,
    slideshow,
    genericFile,
    link,
    photoLibrary,
    openInNew,
    email,
    arrowBack,
};

namespace MediaGlyphs {
// The glyph's drawing: SVG on a 24 × 24 grid in black, as GlyphDrawing reads it.
[[nodiscard]] QByteArray source(MediaGlyph glyph);
// Draws the glyph centred in `box` (kept square), mirrored left to right when asked.
void paint(QPainter &painter, MediaGlyph glyph, const QRectF &box, const QColor &color, bool mirrored = false);
// The glyph as an icon of `size` px for stock buttons and menus.
[[nodiscard]] QIcon icon(MediaGlyph glyph, int size, const QColor &color, bool mirrored = false);
} // namespace MediaGlyphs

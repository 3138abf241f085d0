/*
 * Draws the viewer's line icons from SVG text and hands them out as source, painted glyphs or
 * icons. body() holds the bare shapes with a short marker in place of the common stroke style, and
 * source() expands the marker and wraps the shapes in a document. paint() and icon() both go
 * through tinted(), which renders each combination of glyph, pixel size and colour once and keeps
 * it in a shared cache. That cache has no lock and holds QPixmaps, so painting and icons belong on
 * the GUI thread.
 */
#include "features/media_gallery/ui/media_glyphs.h"

#include "widgets/glyph_drawing.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace {

// Replaces the marker together with the space before it, so this text must begin with a space to
// stay apart from the preceding attribute. Black is only a placeholder colour, since tinted()
// applies the real one.
constexpr const char *kStroke = R"( fill="none" stroke="#000" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round")";

// A shape ending in the marker " S/>" gets the common stroke and no fill; one without it is
// filled, as SVG does by default. The marker must be written exactly so, space included, or
// source() leaves it in the drawing.
QByteArray body(MediaGlyph glyph)
{
    switch (glyph) {
    case MediaGlyph::zoomIn:
        return R"(<circle cx="10.5" cy="10.5" r="6.5" S/><path d="M15.5 15.5L20.5 20.5M10.5 7.5v6M7.5 10.5h6" S/>)";
    case MediaGlyph::zoomOut:
        return R"(<circle cx="10.5" cy="10.5" r="6.5" S/><path d="M15.5 15.5L20.5 20.5M7.5 10.5h6" S/>)";
    case MediaGlyph::chatBubbleOutline:
        return R"(<path d="M4 5.5A2.5 2.5 0 0 1 6.5 3h11A2.5 2.5 0 0 1 20 5.5v9a2.5 2.5 0 0 1-2.5 2.5H9l-4.2 3.4c-.33.26-.8.03-.8-.39V5.5z" S/>)";
    case MediaGlyph::reply:
        // Drawn pointing left; the viewer's Forward button shows the same shape mirrored.
        return R"(<path d="M10 5L4 11l6 6M4.5 11H14a6 6 0 0 1 6 6v1.5" S/>)";
    case MediaGlyph::pushPin:
        return R"(<path d="M9 3.5h6M10 3.5v6l-3 3.5h10l-3-3.5v-6M12 13v7.5" S/>)";
    case MediaGlyph::addReaction:
        // The strokes only 0.1 long become round dots through the round line caps; here they are
        // the eyes of the face.
        return R"(<path d="M19.5 11.5A7.5 7.5 0 1 1 12.5 4.5" S/><path d="M9 14.5c1.6 1.6 4.4 1.6 6 0M9.2 9.8h.1M14.8 9.8h.1M18 3v5M15.5 5.5h5" S/>)";
    case MediaGlyph::download:
        return R"(<path d="M12 4v11M7 10.5l5 5 5-5M5 19.5h14" S/>)";
    case MediaGlyph::moreVertical:
        // No marker here, so the three dots come out solid.
        return R"(<circle cx="12" cy="5.5" r="1.7"/><circle cx="12" cy="12" r="1.7"/><circle cx="12" cy="18.5" r="1.7"/>)";
    case MediaGlyph::close:
        return R"(<path d="M6 6l12 12M18 6L6 18" S/>)";
    case MediaGlyph::chevronLeft:
        return R"(<path d="M14.5 6l-6 6 6 6" S/>)";
    case MediaGlyph::chevronRight:
        return R"(<path d="M9.5 6l6 6-6 6" S/>)";
    case MediaGlyph::play:
        return R"(<path d="M8 5.5v13l10.5-6.5z"/>)";
    case MediaGlyph::playCircleOutline:
        return R"(<circle cx="12" cy="12" r="9" S/><path d="M10 8.5v7l5.5-3.5z" S/>)";
    case MediaGlyph::copy:
        return R"(<rect x="8.5" y="8.5" width="11" height="12" rx="2" S/><path d="M15.5 5.5V5a1.5 1.5 0 0 0-1.5-1.5H6A1.5 1.5 0 0 0 4.5 5v10A1.5 1.5 0 0 0 6 16.5h.5" S/>)";
    case MediaGlyph::share:
        return R"(<circle cx="17.5" cy="5.5" r="2.5" S/><circle cx="6.5" cy="12" r="2.5" S/><circle cx="17.5" cy="18.5" r="2.5" S/><path d="M8.7 10.7l6.6-3.9M8.7 13.3l6.6 3.9" S/>)";
    case MediaGlyph::infoOutline:
        return R"(<circle cx="12" cy="12" r="9" S/><path d="M12 11v5.5M12 7.6v.1" S/>)";
    case MediaGlyph::deleteOutline:
        return R"(<path d="M4.5 6.5h15M9.5 6.5V4.5h5v2M6.5 6.5l1 13h9l1-13M10 10v6.5M14 10v6.5" S/>)";
    case MediaGlyph::downloadForOffline:
        return R"(<circle cx="12" cy="12" r="9" S/><path d="M12 7v7M8.8 11l3.2 3.2 3.2-3.2M8 17h8" S/>)";
    case MediaGlyph::folderOpen:
        return R"(<path d="M3.5 18.5V6a1.5 1.5 0 0 1 1.5-1.5h4l2 2h7.5A1.5 1.5 0 0 1 20 8v2M3.5 18.5l2.7-7.3a1.5 1.5 0 0 1 1.4-1h13.2l-2.9 8.3z" S/>)";
    case MediaGlyph::errorOutline:
        return R"(<circle cx="12" cy="12" r="9" S/><path d="M12 7v6M12 16.4v.1" S/>)";
    case MediaGlyph::brokenImage:
        return R"(<path d="M4 13V5.5A1.5 1.5 0 0 1 5.5 4h13A1.5 1.5 0 0 1 20 5.5V11l-3-3-3 3.5-3-3-3 3.5zM4 16.5v2A1.5 1.5 0 0 0 5.5 20h13a1.5 1.5 0 0 0 1.5-1.5V14.5l-3 3-3-3-3 3-3-3z" S/>)";
    case MediaGlyph::imageOutline:
        return R"(<rect x="3.5" y="4.5" width="17" height="15" rx="2" S/><path d="M3.5 16l5-5 4 4 2.5-2.5 5.5 5.5" S/><circle cx="15.5" cy="9" r="1.5" S/>)";
    case MediaGlyph::videoCamera:
        return R"(<rect x="3" y="6.5" width="12.5" height="11" rx="2.2" S/><path d="M15.5 10.5l5.5-3v9l-5.5-3z" S/>)";
    case MediaGlyph::documentOutline:
        return R"(<path d="M6 3.5h8l4.5 4.5v12.5H6zM13.5 3.5V8.5h5M9 13h6.5M9 16.5h6.5" S/>)";
    case MediaGlyph::pdf:
        // The letters carry their own stroke of 1.1 instead of the marker, because the common
        // width of 1.8 would clog shapes this small.
        return R"(<path d="M6 3.5h8l4.5 4.5v12.5H6zM13.5 3.5V8.5h5" S/><path d="M8.5 17v-4h1.5a1.2 1.2 0 0 1 0 2.4H8.5M12.5 17v-4h1a2 2 0 0 1 0 4zM16.5 17v-4h2M16.5 15h1.5" fill="none" stroke="#000" stroke-width="1.1"/>)";
    case MediaGlyph::article:
        return R"(<rect x="4" y="4" width="16" height="16" rx="2" S/><path d="M8 8.5h8M8 12h8M8 15.5h5" S/>)";
    case MediaGlyph::tableChart:
        return R"(<rect x="4" y="4.5" width="16" height="15" rx="1.5" S/><path d="M4 9.5h16M4 14.5h16M10 9.5v10" S/>)";
    case MediaGlyph::slideshow:
        return R"(<rect x="3.5" y="4.5" width="17" height="15" rx="2" S/><path d="M10 9v6l5-3z" S/>)";
    case MediaGlyph::genericFile:
        return R"(<path d="M6 3.5h8l4.5 4.5v12.5H6zM13.5 3.5V8.5h5" S/>)";
    case MediaGlyph::link:
        return R"(<path d="M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7L11.5 6.8M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1.5-1.5" S/>)";
    case MediaGlyph::photoLibrary:
        return R"(<rect x="7" y="3.5" width="13.5" height="13.5" rx="1.5" S/><path d="M4 7v12a1.5 1.5 0 0 0 1.5 1.5H17M7 14l3.5-3.5 2.5 2.5 2-2 5.5 5" S/>)";
    case MediaGlyph::openInNew:
        return R"(<path d="M19 13.5V19a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V6a1 1 0 0 1 1-1h5.5M14 4h6v6M20 4l-9 9" S/>)";
    case MediaGlyph::email:
        return R"(<rect x="3.2" y="5.5" width="17.6" height="13" rx="2" S/><path d="M4 7l8 6 8-6" S/>)";
    case MediaGlyph::arrowBack:
        return R"(<path d="M19.5 12H5M11 6l-6 6 6 6" S/>)";
    }
    // Reached only by a value without a case above; source() then yields a valid but empty
    // drawing.
    return {};
}

QPixmap tinted(MediaGlyph glyph, int pixels, const QColor &color)
{
    static QHash<QString, QPixmap> cache;
    // An opaque white download glyph at 48 px has the key "6/48/ffffffff": enum position, pixels,
    // then colour with alpha in hex. Mirroring is not part of the key because callers apply it to
    // the result.
    const QString key = QStringLiteral("%1/%2/%3").arg(static_cast<int>(glyph)).arg(pixels).arg(color.rgba(), 0, 16);
    if (const auto it = cache.constFind(key); it != cache.cend())
        return *it;
    const QPixmap pixmap = QPixmap::fromImage(GlyphDrawing::tinted(MediaGlyphs::source(glyph), QSize(pixels, pixels), color));
    cache.insert(key, pixmap);
    return pixmap;
}

} // namespace

namespace MediaGlyphs {

QByteArray source(MediaGlyph glyph)
{
    QByteArray drawing = body(glyph);
    // The match includes the closing slash and bracket, so a letter S inside path data could not
    // be mistaken for the marker.
    drawing.replace(" S/>", QByteArray(kStroke) + "/>");
    return R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)" + drawing + "</svg>";
}

void paint(QPainter &painter, MediaGlyph glyph, const QRectF &box, const QColor &color, bool mirrored)
{
    // The largest centred square: a box 40 wide and 24 high gives a side of 24, with 8 left free
    // at each side.
    const double side = std::min(box.width(), box.height());
    const QRectF square(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    // Rendering at the device's real pixels keeps lines sharp on scaled screens: a side of 20.5 at
    // a ratio of 1.5 is 30.75, rounded up to 31. The minimum of 1 avoids asking for an empty
    // pixmap when the box is empty.
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap pixmap = tinted(glyph, std::max(1, static_cast<int>(std::ceil(side * ratio))), color);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (mirrored) {
        // Moves the origin to the middle of the square before flipping and back afterwards; a bare
        // flip would mirror about the painter's origin and throw the glyph out of its box.
        painter.translate(square.center());
        painter.scale(-1, 1);
        painter.translate(-square.center());
    }
    // The target is in logical units and the source in pixmap pixels, so the extra pixels rendered
    // above are scaled into the square.
    painter.drawPixmap(square, pixmap, QRectF(pixmap.rect()));
    painter.restore();
}

QIcon icon(MediaGlyph glyph, int size, const QColor &color, bool mirrored)
{
    // Rendered at twice the size and marked with a ratio of 2 below: a size of 20 gives 40 pixels
    // that still lay out as 20.
    QPixmap pixmap = tinted(glyph, size * 2, color);
    if (mirrored)
        pixmap = pixmap.transformed(QTransform().scale(-1, 1));
    // The pixmap is an implicitly shared copy, so setting the ratio detaches it and the cached one
    // keeps its own.
    pixmap.setDevicePixelRatio(2.0);
    QIcon icon(pixmap);
    return icon;
}

} // namespace MediaGlyphs

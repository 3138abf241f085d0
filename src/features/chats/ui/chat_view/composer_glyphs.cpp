/*
 * Paints the composer's icons as vectors and keeps the finished pixmaps for reuse. paint() has
 * three routes: the microphone is passed to the shell's own glyphs, bold, italic and strikethrough
 * are drawn as text, and the rest are lines and paths on a small grid. pixmap() looks in its cache
 * first and calls paint() only for a combination it hasn't drawn yet.
 */
#include "features/chats/ui/chat_view/composer_glyphs.h"

#include "widgets/desktop_typography.h"
#include "widgets/glyph_grid.h"
#include "widgets/shell_glyphs.h"

#include <QMap>
#include <QPainter>
#include <QPainterPath>

#include <tuple>

namespace {

// Draws a letter glyph (bold, italic…) in the shell font, filling most of the square centred in
// the box.
void paintLetter(QPainter &p, const QRectF &box, const QColor &color, const QString &text, bool italic, int weight, bool strike)
{
    // The shorter side decides: a box of 30 by 22 gives a square of 22 that starts 4 px in from
    // the left, with a letter of 18 px (17.6 rounded).
    const double side = qMin(box.width(), box.height());
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    QFont font(DesktopTypography::fontFamily());
    font.setPixelSize(qRound(square.height() * 0.8));
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setItalic(italic);
    font.setStrikeOut(strike);
    // Saved and restored so the pen, font and antialiasing set here don't leak into the caller's
    // painting.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(color);
    p.setFont(font);
    p.drawText(square, Qt::AlignCenter, text);
    p.restore();
}

} // namespace

namespace ComposerGlyphs {

void paint(QPainter &p, ComposerGlyph glyph, const QRectF &box, const QColor &color)
{
    // The microphone and the letters are drawn as they are, not on the grid.
    switch (glyph) {
    case ComposerGlyph::microphone:
        ShellGlyphs::paint(p, ShellGlyph::microphone, box, color);
        return;
    case ComposerGlyph::bold:
        paintLetter(p, box, color, QStringLiteral("B"), false, 800, false);
        return;
    case ComposerGlyph::italic:
        paintLetter(p, box, color, QStringLiteral("I"), true, 500, false);
        return;
    case ComposerGlyph::strikethrough:
        paintLetter(p, box, color, QStringLiteral("S"), false, 500, true);
        return;
    default:
        break;
    }
    // From here on coordinates are grid units, not pixels; the box matters only to this line.
    const GlyphGrid grid(p, box);
    GlyphPens::stroke(p, color);
    switch (glyph) {
    case ComposerGlyph::emoji: {
        p.drawEllipse(QRectF(QPointF(2.5, 2.5), QPointF(21.5, 21.5)));
        // The eyes are filled, so the pen switches to fill and then back to stroke for the mouth.
        GlyphPens::fill(p, color);
        p.drawEllipse(QPointF(8.7, 9.5), 1.3, 1.3);
        p.drawEllipse(QPointF(15.3, 9.5), 1.3, 1.3);
        GlyphPens::stroke(p, color);
        // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock. This one
        // runs from 200 to 340 degrees, through the bottom at 270, which makes a smile.
        p.drawArc(QRectF(QPointF(7, 8), QPointF(17, 17.5)), 200 * 16, 140 * 16);
        break;
    }
    case ComposerGlyph::attach: {
        QPainterPath clip;
        clip.moveTo(16.5, 6);
        clip.lineTo(16.5, 17);
        // Each arc begins exactly where the line before it ended, here (16.5, 17); otherwise arcTo
        // would add a joining line. The negative sweep runs clockwise, so this half circle passes
        // through the bottom to (7.5, 17).
        clip.arcTo(QRectF(QPointF(7.5, 12.5), QPointF(16.5, 21.5)), 0, -180);
        clip.lineTo(7.5, 5.5);
        clip.arcTo(QRectF(QPointF(7.5, 2.5), QPointF(13.5, 8.5)), 180, -180);
        clip.lineTo(13.5, 16.5);
        clip.arcTo(QRectF(QPointF(10.5, 15), QPointF(13.5, 18)), 0, -180);
        clip.lineTo(10.5, 7);
        // Turns the clip by 40 degrees about (12, 12); without the two shifts it would swing
        // around the origin.
        p.translate(12, 12);
        p.rotate(40);
        p.translate(-12, -12);
        p.drawPath(clip);
        break;
    }
    case ComposerGlyph::send: {
        QPainterPath plane;
        plane.moveTo(3, 3.5);
        plane.lineTo(21.5, 12);
        plane.lineTo(3, 20.5);
        // The notch in the tail, level with the tip at (21.5, 12).
        plane.lineTo(5.5, 12);
        plane.closeSubpath();
        GlyphPens::fill(p, color);
        p.drawPath(plane);
        break;
    }
    case ComposerGlyph::code:
        p.drawPolyline(QPolygonF{QPointF(8, 6), QPointF(2.5, 12), QPointF(8, 18)});
        p.drawPolyline(QPolygonF{QPointF(16, 6), QPointF(21.5, 12), QPointF(16, 18)});
        p.drawLine(QPointF(13.5, 4.5), QPointF(10.5, 19.5));
        break;
    case ComposerGlyph::close:
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case ComposerGlyph::cloudUpload: {
        QPainterPath cloud;
        cloud.moveTo(6.5, 19);
        cloud.arcTo(QRectF(QPointF(1.5, 10), QPointF(10.5, 19)), 270, -180);
        // The arcs don't quite meet, and arcTo bridges the gaps with short lines. Closing the path
        // after the third arc draws the flat base at y = 19.
        cloud.arcTo(QRectF(QPointF(5, 4), QPointF(17, 16)), 160, -150);
        cloud.arcTo(QRectF(QPointF(14, 9), QPointF(22.5, 19)), 80, -170);
        cloud.closeSubpath();
        p.drawPath(cloud);
        p.drawLine(QPointF(12, 17), QPointF(12, 10.5));
        p.drawPolyline(QPolygonF{QPointF(9, 13.5), QPointF(12, 10.5), QPointF(15, 13.5)});
        break;
    }
    // Listed by name instead of a default, so the compiler can warn about a new glyph that this
    // switch doesn't handle.
    case ComposerGlyph::microphone:
    case ComposerGlyph::bold:
    case ComposerGlyph::italic:
    case ComposerGlyph::strikethrough:
        break; // drawn above
    }
}

QPixmap pixmap(ComposerGlyph glyph, int size, const QColor &color, double devicePixelRatio)
{
    // Every chat's composer asks for the same few glyphs, sizes and colours: drawn once each, on
    // the UI thread (the only one that makes pixmaps), shared after.
    using Key = std::tuple<int, int, QRgb, double>;
    static QMap<Key, QPixmap> drawn;
    // Whatever changes the pixels must be in the key, or one caller would get another's picture.
    // The colour includes its alpha, and the ratio is compared exactly.
    const Key key{static_cast<int>(glyph), size, color.rgba(), devicePixelRatio};
    auto found = drawn.constFind(key);
    if (found == drawn.constEnd())
        found = drawn.insert(key, glyphPixmap(size, devicePixelRatio, [&](QPainter &painter, const QRectF &box) { paint(painter, glyph, box, color); }));
    return *found;
}

} // namespace ComposerGlyphs

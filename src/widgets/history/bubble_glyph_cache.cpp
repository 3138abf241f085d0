/*
 * Draws a glyph by copying a kept image of it to whole device pixels, or as vectors when the
 * painter's state rules a plain copy out. The paint call splits the box's corner into a device
 * pixel and a step within it, looks the image up by a key that includes that step, and has it
 * rendered on a miss. Rendering and drawing use the same margin, so the box inside the image lands
 * where the caller asked.
 */
#include "widgets/history/bubble_glyph_cache.h"

#include "widgets/kept_table.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace {

// A tile's few glyphs in two themes at two pixel ratios fit many times over.
constexpr qsizetype kImagesKept = 256;
// Positions within a device pixel are told apart to the rasteriser's precision.
constexpr double kSubpixelSteps = 64;

// Rendering reads nothing but this key, so whatever changes the picture must be a field here, in
// the comparison and in the hash.
struct GlyphImageKey {
    BubbleGlyph glyph;
    QSizeF size;
    QRgba64 color;
    double devicePixelRatio;
    QPoint subpixel; // the box's offset inside its device pixel, in 1/kSubpixelSteps
    friend bool operator==(const GlyphImageKey &, const GlyphImageKey &) = default;
};

size_t qHash(const GlyphImageKey &key, size_t seed = 0)
{
    return qHashMulti(seed, int(key.glyph), key.size.width(), key.size.height(), quint64(key.color), key.devicePixelRatio, key.subpixel.x(),
                      key.subpixel.y());
}

// Strokes may reach a little past the box; the image keeps this many device pixels around it.
int marginFor(double devicePixelRatio)
{
    return int(std::ceil(2 * devicePixelRatio));
}

QImage render(const GlyphImageKey &key)
{
    const double dpr = key.devicePixelRatio;
    const int margin = marginFor(dpr);
    // The extra pixel makes room for a box that starts part-way into a pixel. A 16 × 16 box at
    // ratio 2 takes 32 + 2 × 4 + 1 = 41 pixels a side.
    const QSize pixels(int(std::ceil(key.size.width() * dpr)) + 2 * margin + 1, int(std::ceil(key.size.height() * dpr)) + 2 * margin + 1);
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(dpr);
    QPainter painter(&image);
    // Divided by the ratio because this painter works in logical units: step 32 at ratio 2 gives
    // (4 + 0.5) / 2 = 2.25.
    const QPointF offset = QPointF(margin + key.subpixel.x() / kSubpixelSteps, margin + key.subpixel.y() / kSubpixelSteps) / dpr;
    BubbleGlyphs::paint(painter, key.glyph, QRectF(offset, key.size), QColor(key.color));
    return image;
}

} // namespace

namespace BubbleGlyphCache {

void paint(QPainter &painter, BubbleGlyph glyph, const QRectF &box, const QColor &color)
{
    const double dpr = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    const QTransform toDevice = painter.deviceTransform();
    const bool plain = toDevice.type() <= QTransform::TxScale && toDevice.m11() == dpr && toDevice.m22() == dpr && painter.opacity() == 1.0
                       && painter.compositionMode() == QPainter::CompositionMode_SourceOver;
    if (!plain) {
        BubbleGlyphs::paint(painter, glyph, box, color);
        return;
    }
    const QPointF corner = toDevice.map(box.topLeft());
    QPoint pixel(int(std::floor(corner.x())), int(std::floor(corner.y())));
    // A corner at 10.3 gives pixel 10 and step 19; one at -0.25 gives pixel -1 and step 48, as
    // floor rounds down.
    QPoint subpixel(qRound((corner.x() - pixel.x()) * kSubpixelSteps), qRound((corner.y() - pixel.y()) * kSubpixelSteps));
    // Rounding can reach a full pixel: 10.995 gives step 64, which becomes pixel 11, step 0. Steps
    // thus stay within 0 to 63 and one position has one key.
    if (subpixel.x() == int(kSubpixelSteps)) {
        pixel.rx() += 1;
        subpixel.setX(0);
    }
    if (subpixel.y() == int(kSubpixelSteps)) {
        pixel.ry() += 1;
        subpixel.setY(0);
    }
    const GlyphImageKey key{glyph, box.size(), color.rgba64(), dpr, subpixel};
    const QImage &image = keptValue<GlyphImageKey, QImage>(key, kImagesKept, [&key] { return render(key); });
    const int margin = marginFor(dpr);
    // Mapped back to logical units, the corner falls on a whole device pixel, so the image is not
    // resampled.
    painter.drawImage(toDevice.inverted().map(QPointF(pixel - QPoint(margin, margin))), image);
}

} // namespace BubbleGlyphCache

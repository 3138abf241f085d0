/*
 * Paints frosted glass by cutting the part of the backdrop behind a shape, blurring it and laying
 * a dark fill and a thin border on top. `paintPane()` does this for any path; `paintCapsule()` and
 * the round icon button supply their shapes and strengths. `blurred()` smooths rows, transposes
 * the image, smooths rows again and transposes back, so one row routine serves both directions.
 */
#include "features/live/ui/live_glass.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// One horizontal box pass of `radius` over an ARGB32 premultiplied image, in place.
void liveBoxPassRows(QImage &image, int radius)
{
    // A running sum makes the cost independent of `radius`: each step drops the pixel leaving the
    // window and adds the one entering. With radius 1, the values 0 0 90 0 0 become 0 30 30 30 0.
    const int w = image.width();
    const int window = 2 * radius + 1;
    QList<QRgb> line(w);
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        // The sums read from this copy, because the row is overwritten as the loop advances.
        std::copy(row, row + w, line.begin());
        int sums[4] = {0, 0, 0, 0};
        auto add = [&sums](QRgb c, int sign) {
            sums[0] += sign * qAlpha(c);
            sums[1] += sign * qRed(c);
            sums[2] += sign * qGreen(c);
            sums[3] += sign * qBlue(c);
        };
        // Indexes beyond either end repeat the edge pixel, so borders do not fade to transparent.
        for (int i = -radius; i <= radius; ++i)
            add(line[std::clamp(i, 0, w - 1)], 1);
        for (int x = 0; x < w; ++x) {
            row[x] = qRgba(sums[1] / window, sums[2] / window, sums[3] / window, sums[0] / window);
            add(line[std::clamp(x - radius, 0, w - 1)], -1);
            add(line[std::clamp(x + radius + 1, 0, w - 1)], 1);
        }
    }
}

QImage liveTransposed(const QImage &image)
{
    // The matrix swaps x and y, turning columns into rows; applying it twice restores the layout.
    return image.transformed(QTransform(0, 1, 1, 0, 0, 0));
}

} // namespace

QImage LiveGlass::blurred(const QImage &source, double sigma)
{
    if (source.isNull())
        return {};
    constexpr int kShrink = 4;
    // At least one pixel each way, as a source under 4 pixels wide would otherwise shrink to
    // nothing.
    QImage small = source.scaled(std::max(1, source.width() / kShrink), std::max(1, source.height() / kShrink), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Three box passes of this width come close to a Gaussian of sigma (at the smaller scale).
    const double scaledSigma = sigma / kShrink;
    // For sigma 12 the scaled value is 3, the root of 37 is about 6.08, and half of that rounds to
    // radius 3, a window of 7 pixels.
    const int radius = std::max(1, int(std::lround(std::sqrt(12.0 * scaledSigma * scaledSigma / 3.0 + 1.0) / 2.0)));
    for (int pass = 0; pass < 3; ++pass)
        liveBoxPassRows(small, radius);
    small = liveTransposed(small);
    for (int pass = 0; pass < 3; ++pass)
        liveBoxPassRows(small, radius);
    small = liveTransposed(small);
    return small.scaled(source.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void LiveGlass::paintPane(QPainter &p, const QPainterPath &shape, const QImage &backdrop, const QPoint &origin, double sigma, int fillAlpha, int borderAlpha)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRect bounds = shape.boundingRect().toAlignedRect();
    if (!backdrop.isNull()) {
        // Blur a margin around the shape too, so its edge takes colour from beyond it.
        const int margin = int(std::ceil(sigma * 2));
        // Moves the bounds into backdrop coordinates. A 48-pixel button at origin (100, 200) with
        // sigma 12 has a margin of 24 and reads 96 by 96 pixels from (76, 176), drawn back at
        // (-24, -24).
        const QRect source = bounds.translated(origin).adjusted(-margin, -margin, margin, margin).intersected(backdrop.rect());
        if (!source.isEmpty()) {
            p.setClipPath(shape);
            p.drawImage(source.topLeft() - origin, blurred(backdrop.copy(source), sigma));
            // The border is centred on the path, so the clip would cut off its outer half.
            p.setClipping(false);
        }
    }
    p.setPen(QPen(QColor(255, 255, 255, borderAlpha), 1));
    p.setBrush(QColor(0, 0, 0, fillAlpha));
    p.drawPath(shape);
    p.restore();
}

void LiveGlass::paintCapsule(QPainter &p, const QRectF &box, double radius, const QImage &backdrop, const QPoint &origin)
{
    QPainterPath shape;
    // The half-pixel inset puts the 1-pixel border on whole pixels and inside `box`.
    shape.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    paintPane(p, shape, backdrop, origin, 14, 97, 31);
}

LiveGlassIconButton::LiveGlassIconButton(Glyph glyph, Backdrop backdrop, QWidget *parent)
    : QAbstractButton(parent), _glyph(std::move(glyph)), _backdrop(std::move(backdrop))
{
    setFixedSize(kSize, kSize);
    setCursor(Qt::PointingHandCursor);
}

void LiveGlassIconButton::setGlyph(Glyph glyph)
{
    _glyph = std::move(glyph);
    update();
}

void LiveGlassIconButton::setActive(bool active)
{
    if (_active == active)
        return;
    _active = active;
    update();
}

void LiveGlassIconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    // Fetched at each paint, so the glass follows whatever picture is behind it then.
    const QImage backdrop = _backdrop ? _backdrop() : QImage();
    // A button without a parent is its own window, so its origin is zero.
    const QPoint origin = parentWidget() ? mapTo(window(), QPoint()) : QPoint();
    LiveGlass::paintPane(p, circle, backdrop, origin, 12, 97, 36);
    const qreal inset = (kSize - kIconSize) / 2.0;
    if (_glyph)
        _glyph(p, QRectF(inset, inset, kIconSize, kIconSize), _active ? QColor(Qt::white) : QColor(255, 255, 255, 97));
}

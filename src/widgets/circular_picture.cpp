/*
 * Prepares round avatar images: a clear canvas with enough device pixels for the ratio, and a
 * picture scaled, centred and clipped to the circle on it.
 */
#include "widgets/circular_picture.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

QImage transparentSquare(int size, double devicePixelRatio)
{
    // Rounded up so the circle is not cut short: 45 at 1.25 gives 57 pixels, not 56.
    const int pixels = static_cast<int>(std::ceil(size * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    // A new QImage holds uninitialised pixels.
    image.fill(Qt::transparent);
    return image;
}

QImage circularPicture(const QImage &picture, int size, double devicePixelRatio)
{
    QImage image = transparentSquare(size, devicePixelRatio);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle(0, 0, size, size);
    QPainterPath clip;
    clip.addEllipse(circle);
    p.setClipPath(clip);
    // A 200 by 100 picture in a circle of 48 becomes 96 by 48, drawn from x = -24.
    const QSizeF covered = QSizeF(picture.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF(circle.center() - QPointF(covered.width() / 2, covered.height() / 2), covered), picture);
    return image;
}

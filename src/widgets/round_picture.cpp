/*
 * Reads an image file and paints it, scaled and centred, through an antialiased circular clip onto
 * a transparent square.
 */
#include "widgets/round_picture.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

QImage roundPictureOfFile(const QString &path, int size)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage source = reader.read();
    if (source.isNull())
        return {};
    // Expanding makes the shorter side fit: 400 × 200 at size 100 becomes 200 × 100, drawn at x
    // -50.
    const QImage scaled = source.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QImage out(size, size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addEllipse(0, 0, size, size);
    p.setClipPath(clip);
    p.drawImage(QPoint((size - scaled.width()) / 2, (size - scaled.height()) / 2), scaled);
    return out;
}

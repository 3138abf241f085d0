/*
 * Paints the composer's preview in one of four states. Each show method stores the state with its
 * colours and asks for a repaint, and paintEvent draws from those fields alone. The three methods
 * without a photo also drop the old picture, which frees its memory and makes photoRect() empty.
 */
#include "features/status/ui/status_preview_box.h"

#include <QPainter>
#include <QPainterPath>

StatusPreviewBox::StatusPreviewBox(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("StatusPreview"));
    setFixedHeight(kHeight);
}

void StatusPreviewBox::showColour(QColor colour)
{
    _content = Content::colour;
    _fill = colour;
    _picture = {};
    update();
}

void StatusPreviewBox::showPhoto(QImage picture, QColor mediaBox)
{
    _content = Content::photo;
    _fill = mediaBox;
    _picture = std::move(picture);
    update();
}

void StatusPreviewBox::showVideo(QColor mediaBox, QColor glyph)
{
    _content = Content::video;
    _fill = mediaBox;
    _ink = glyph;
    _picture = {};
    update();
}

void StatusPreviewBox::showDecodingPhoto(QColor mediaBox, QColor ring)
{
    _content = Content::decodingPhoto;
    _fill = mediaBox;
    _ink = ring;
    _picture = {};
    update();
}

QRectF StatusPreviewBox::photoRect() const
{
    if (_picture.isNull())
        return {};
    // The decoded picture carries the screen's pixel ratio; cover the box in device-independent units.
    const QSizeF covered = (QSizeF(_picture.size()) / _picture.devicePixelRatio()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    return {QPointF(rect().center()) + QPointF(0.5, 0.5) - QPointF(covered.width() / 2, covered.height() / 2), covered};
}

void StatusPreviewBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    p.fillPath(box, _fill);
    switch (_content) {
    case Content::colour:
        break;
    case Content::photo:
        // The covering picture is larger than the box in one direction unless the proportions
        // match, and the clip also cuts it to the rounded corners.
        p.setClipPath(box);
        p.drawImage(photoRect(), _picture);
        break;
    case Content::video: {
        // A camera: a rounded body and the lens wedge on its right, 64 across.
        const QRectF glyph(QPointF(rect().center()) - QPointF(kVideoGlyphSize / 2.0, kVideoGlyphSize / 2.0), QSizeF(kVideoGlyphSize, kVideoGlyphSize));
        // The body spans 16 to 48 of the glyph's 64, which centres it vertically.
        const QRectF body(glyph.left() + 4, glyph.top() + 16, 38, 32);
        p.setPen(Qt::NoPen);
        p.setBrush(_ink);
        p.drawRoundedRect(body, 6, 6);
        // The lens starts 2 to the right of the body, 6 high, and widens to 28 at its outer edge.
        const QPointF lens[] = {{body.right() + 2, body.center().y() - 3}, {glyph.right() - 4, body.top() + 2},
                                {glyph.right() - 4, body.bottom() - 2}, {body.right() + 2, body.center().y() + 3}};
        p.drawPolygon(lens, 4);
        break;
    }
    case Content::decodingPhoto: {
        // A still three-quarter ring: the photo is being read off the interface thread.
        const QRectF ring(QPointF(rect().center()) - QPointF(16, 16), QSizeF(32, 32));
        p.setPen(QPen(_ink, 3, Qt::SolidLine, Qt::RoundCap));
        // Qt takes sixteenths of a degree, counter-clockwise from three o'clock: the arc starts at
        // twelve and the negative span runs clockwise to nine.
        p.drawArc(ring, 90 * 16, -270 * 16);
        break;
    }
    }
}

/*
 * Paints one call participant from the state that the setters and the video sink leave behind. A
 * frame from the sink replaces _frame and asks for a repaint if video is on; setShowsVideo and
 * setLabel do nothing when their values are unchanged. paintEvent layers background, picture or
 * disc, label chip and border in that order, with initialOf supplying the disc's letter.
 */
#include "features/calls/ui/call_video_tile.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

CallVideoTile::CallVideoTile(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&_sink, &VideoFrameSink::frameChanged, this, [this](const QImage &frame) {
        _frame = frame;
        if (_showsVideo)
            update();
    });
}

void CallVideoTile::setShowsVideo(bool video, Fit fit)
{
    if (_showsVideo == video && _fit == fit)
        return;
    _showsVideo = video;
    _fit = fit;
    // Lets go of the last picture, so switching video on again does not begin with it.
    if (!video)
        _frame = QImage();
    update();
}

void CallVideoTile::setLabel(const QString &label, bool chip)
{
    if (_label == label && _chip == chip)
        return;
    _label = label;
    _chip = chip;
    update();
}

QString CallVideoTile::initialOf(const QString &label, const QString &fallback)
{
    const QString trimmed = label.trimmed();
    if (trimmed.isEmpty())
        return fallback;
    // A whole grapheme, so an emoji or an accented letter is never cut in half.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, trimmed);
    const qsizetype end = graphemes.toNextBoundary();
    return trimmed.left(end > 0 ? end : 1).toUpper();
}

void CallVideoTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    if (_rounded) {
        QPainterPath clip;
        clip.addRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.setClipPath(clip);
        p.fillRect(area, QColor(0x1F, 0x2C, 0x34));
    }
    // With video on but no frame yet, neither branch applies, and the disc does not flash up
    // before the first picture.
    if (_showsVideo && !_frame.isNull()) {
        // A 640 x 480 frame in a 320 x 180 tile becomes 320 x 240 with Cover, losing 30 at top and
        // bottom, and 240 x 180 with Contain, leaving 40 free on each side.
        QSizeF scaled = QSizeF(_frame.size()).scaled(area.size(), _fit == Fit::Cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
        QRectF target(QPointF(), scaled);
        target.moveCenter(area.center());
        p.drawImage(target, _frame);
    } else if (!_showsVideo) {
        // A small grid tile shrinks the disc; the name under it shows only where it clears the
        // chip at the bottom.
        const qreal radius = _chip ? std::min<qreal>(_discRadius, area.height() / 5.0) : _discRadius;
        const QPointF centre = area.center() - QPointF(0, _chip ? 14 : 0);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x3B, 0x4A, 0x54));
        p.drawEllipse(centre, radius, radius);
        QFont font = p.font();
        font.setPixelSize(int(radius));
        font.setWeight(QFont::DemiBold);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), Qt::AlignCenter, initialOf(_label, _fallbackInitial));
        const qreal nameTop = centre.y() + radius + 8;
        // With the default radius of 40, a tile 160 high just fits the name: radius 32, centre 66,
        // name from 106 to 126. At 150 it would end at 119, past the limit of 116, and is left
        // out.
        if (_chip && nameTop + 20 <= area.height() - 34) {
            QFont small = p.font();
            small.setPixelSize(14);
            small.setWeight(QFont::Normal);
            p.setFont(small);
            p.drawText(QRectF(8, nameTop, area.width() - 16, 20), Qt::AlignHCenter | Qt::AlignTop,
                       p.fontMetrics().elidedText(_label, Qt::ElideRight, int(area.width()) - 16));
        }
    }
    if (_chip && !_label.isEmpty()) {
        QFont small = p.font();
        small.setPixelSize(12);
        small.setWeight(QFont::Normal);
        p.setFont(small);
        const QString text = p.fontMetrics().elidedText(_label, Qt::ElideRight, int(area.width()) - 40);
        const QRectF chip(8, area.height() - 30, p.fontMetrics().horizontalAdvance(text) + 16, 22);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 150));
        p.drawRoundedRect(chip, 6, 6);
        p.setPen(Qt::white);
        p.drawText(chip, Qt::AlignCenter, text);
    }
    if (_rounded) {
        // The clip follows the same outline as the border and would cut off the outer half of its
        // stroke.
        p.setClipping(false);
        p.setPen(QPen(QColor(255, 255, 255, 40), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
}

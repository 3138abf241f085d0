/*
 * Paints a row of thumbnails from one scroll offset, which the wheel changes and which follows the
 * current file when the selection or list changes. Painting also drives loading: a visible picture
 * missing from the loader's cache is requested, and the loader's ready signal triggers the repaint
 * that finds it. A click is only announced; the highlighted thumbnail moves when setCurrent() or
 * setFiles() is called.
 */
#include "features/chats/ui/media_preview/media_preview_strip.h"

#include "core/media/image_loader.h"
#include "utils/clipboard_media_helper.h"
#include "widgets/attach_glyphs.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

namespace {
constexpr QRgb kStripAccent = 0xFF008069;
constexpr QRgb kVideoFill = 0xFF424242;
constexpr double kStripRadius = 6;
constexpr double kPictureRadius = 4;
constexpr int kBorder = 2;
constexpr int kCameraIcon = 20;
} // namespace

MediaPreviewStrip::MediaPreviewStrip(ImageLoader *images, QWidget *parent) : QWidget(parent), _images(images)
{
    setObjectName(QStringLiteral("mediaPreviewStrip"));
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    if (_images)
        connect(_images, &ImageLoader::ready, this, [this](const QString &source, QSize) {
            if (_files.contains(source))
                update();
        });
}

void MediaPreviewStrip::setFiles(QStringList files, int current)
{
    _files = std::move(files);
    _current = current;
    keepCurrentInView();
    update();
}

void MediaPreviewStrip::setCurrent(int index)
{
    _current = index;
    keepCurrentInView();
    update();
}

QRect MediaPreviewStrip::thumbRect(int index) const
{
    // With a scroll of 20, thumbnail 3 starts at 3 * 50 - 20 = 130, and 4 px from the top.
    return {index * (kThumb + kGap) - _scroll, (kHeight - kThumb) / 2, kThumb, kThumb};
}

QSize MediaPreviewStrip::decodeSize() const
{
    // Asks for device pixels, so thumbnails stay sharp on scaled screens: 88x88 at a ratio of 2.
    return QSize(kThumb, kThumb) * devicePixelRatioF();
}

void MediaPreviewStrip::keepCurrentInView()
{
    // No gap follows the last thumbnail: five files take 5 * 50 - 6 = 244 px.
    const int total = int(_files.size()) * (kThumb + kGap) - kGap;
    const int left = _current * (kThumb + kGap);
    // Scrolls only as far as needed. In a 200 px strip at scroll 0, thumbnail 4 spans 200 to 244,
    // so the scroll becomes 44; a thumbnail already in full view moves nothing.
    if (left - _scroll < 0)
        _scroll = left;
    else if (left + kThumb - _scroll > width())
        _scroll = left + kThumb - width();
    // Pulls the offset back when the list has become shorter, and to 0 when everything fits or the
    // list is empty.
    _scroll = qBound(0, _scroll, qMax(0, total - width()));
}

void MediaPreviewStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int i = 0; i < _files.size(); ++i) {
        const QRectF box = thumbRect(i);
        // Thumbnails outside the strip are skipped before the loader is asked, so a long list is
        // decoded only as it scrolls into view.
        if (box.right() < 0 || box.left() > width())
            continue;
        const QString &file = _files.at(i);
        const QRectF inner = box.adjusted(kBorder, kBorder, -kBorder, -kBorder);
        QPainterPath clip;
        clip.addRoundedRect(inner, kPictureRadius, kPictureRadius);
        if (ClipboardMediaHelper::isVideoPath(file)) {
            p.fillPath(clip, QColor::fromRgba(kVideoFill));
            AttachGlyphs::paint(p, AttachGlyph::videoCamera,
                                QRectF(inner.center() - QPointF(kCameraIcon / 2.0, kCameraIcon / 2.0), QSizeF(kCameraIcon, kCameraIcon)),
                                QColor(255, 255, 255, 138));
        } else {
            QImage picture;
            if (_images) {
                picture = _images->cached(file, decodeSize());
                if (picture.isNull())
                    _images->request(file, decodeSize());
            }
            // Serves as the placeholder while the picture is missing, and shows through its
            // transparent parts.
            p.fillPath(clip, QColor(128, 128, 128, 40));
            if (!picture.isNull()) {
                // The clip must not outlast the picture, or it would cut off the frame and the
                // thumbnails after it.
                p.save();
                p.setClipPath(clip);
                // Scales until both sides cover the 40x40 inner box: an 88x44 picture becomes
                // 80x40, losing 20 px at each side.
                const QSizeF cover = QSizeF(picture.size()).scaled(inner.size(), Qt::KeepAspectRatioByExpanding);
                p.drawImage(QRectF(inner.center() - QPointF(cover.width() / 2, cover.height() / 2), cover), picture);
                p.restore();
            }
        }
        QPen frame(i == _current ? QColor::fromRgba(kStripAccent) : QColor(Qt::transparent), kBorder);
        p.setPen(frame);
        p.setBrush(Qt::NoBrush);
        // A pen straddles its outline, so insetting by half its width keeps the 2 px frame inside
        // the box.
        p.drawRoundedRect(box.adjusted(kBorder / 2.0, kBorder / 2.0, -kBorder / 2.0, -kBorder / 2.0), kStripRadius, kStripRadius);
    }
}

void MediaPreviewStrip::mousePressEvent(QMouseEvent *event)
{
    // A click in a gap hits no box and does nothing.
    for (int i = 0; i < _files.size(); ++i)
        if (thumbRect(i).contains(event->position().toPoint())) {
            Q_EMIT thumbTapped(i);
            return;
        }
}

void MediaPreviewStrip::wheelEvent(QWheelEvent *event)
{
    const int total = int(_files.size()) * (kThumb + kGap) - kGap;
    // The vertical wheel wins; horizontal movement counts only when there is none.
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    // A usual notch of 120 moves the strip 30 px, towards the start when turned up. The current
    // thumbnail may leave the view this way.
    _scroll = qBound(0, _scroll - delta / 4, qMax(0, total - width()));
    update();
}

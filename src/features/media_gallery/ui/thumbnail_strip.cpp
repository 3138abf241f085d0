/*
 * Paints a row of thumbnails, scrolls it and reports which one was clicked. Painting and hit
 * testing both take positions from tileRect, so clicks follow the scroll offset. Wheel, animation
 * and direct jumps go through setOffset, which keeps the offset in range. Marking the current tile
 * and scrolling to it are separate calls, and a click only emits a signal, so the owner decides
 * what becomes current. Thumbnails are requested while painting and drawn once the loader has
 * them.
 */
#include "features/media_gallery/ui/thumbnail_strip.h"

#include "core/media/image_loader.h"
#include "features/media_gallery/media_viewer_rules.h"
#include "features/media_gallery/ui/media_glyphs.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <cmath>

using namespace MediaViewerRules;

namespace {
constexpr int kSide = kThumbnailSide;
constexpr int kStep = kThumbnailSide + kThumbnailGap;
const QColor kSelected(0x00, 0xA8, 0x84);
const QColor kPlaceholder(0xE0, 0xE0, 0xE0);
} // namespace

// Both indices start equal, so no tile is fading out before the first change.
ThumbnailStrip::ThumbnailStrip(ImageLoader *images, QList<GalleryMediaItem> items, int current, QWidget *parent)
    : QWidget(parent), _images(images), _items(std::move(items)), _current(current), _previous(current)
{
    setObjectName(QStringLiteral("mediaThumbnailStrip"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(kHeight);
    _scroll.setDuration(250);
    _scroll.setEasingCurve(QEasingCurve::OutCubic);
    connect(&_scroll, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setOffset(v.toInt()); });
    _frame.setDuration(150);
    _frame.setStartValue(0.0);
    _frame.setEndValue(1.0);
    connect(&_frame, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _frameProgress = v.toDouble();
        update();
    });
    // The source is not compared here, since the strip shows many; a finished picture simply
    // repaints it.
    if (_images)
        connect(_images, &ImageLoader::ready, this, [this] { update(); });
}

int ThumbnailStrip::maxScrollOffset() const
{
    // Each step includes a gap, but the last tile has none after it: three tiles take three sides
    // and two gaps. An empty list gives a negative width, which the max below turns into no
    // scrolling.
    const int content = static_cast<int>(_items.size()) * kStep - kThumbnailGap;
    return std::max(0, content - visibleWidth());
}

QRect ThumbnailStrip::tileRect(int index) const
{
    const int content = static_cast<int>(_items.size()) * kStep - kThumbnailGap;
    // A short list sits in the middle; a long one starts at the inset and scrolls.
    const int start = content < visibleWidth() ? (width() - content) / 2 : kEndInset - _offset;
    // Centres the tile within the list's height, then adds half of the height that the insets and
    // list leave over.
    const int top = kInsetTop + (kListHeight - kSide) / 2 + (kHeight - kInsetTop - kInsetBottom - kListHeight) / 2;
    return QRect(start + index * kStep, top, kSide, kSide);
}

void ThumbnailStrip::setCurrent(int index)
{
    // Returning early keeps a repeated call from restarting the fade.
    if (index == _current)
        return;
    _previous = _current;
    _current = index;
    // Restarts the fade from zero. If one was still running, the tile it was fading out loses its
    // frame at once, because only one previous index is kept.
    _frame.stop();
    _frame.start();
}

void ThumbnailStrip::setOffset(int offset)
{
    _offset = std::clamp(offset, 0, maxScrollOffset());
    update();
}

void ThumbnailStrip::scrollToIndex(int index, bool animate)
{
    const int target = thumbnailScrollTarget(index, visibleWidth(), maxScrollOffset());
    // Stopped even for a direct jump; otherwise the next tick of a running animation would
    // overwrite the new offset.
    _scroll.stop();
    if (!animate) {
        setOffset(target);
        return;
    }
    // Starts from the present offset, so a new target during a scroll continues without a jump.
    _scroll.setStartValue(_offset);
    _scroll.setEndValue(target);
    _scroll.start();
}

void ThumbnailStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient shade(0, 0, 0, height());
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 115));
    p.fillRect(rect(), shade);
    p.setClipRect(QRect(kEndInset, 0, visibleWidth(), height()));
    for (int i = 0; i < _items.size(); ++i) {
        const QRect tile = tileRect(i);
        // Tiles outside the widget are skipped before the loader is asked, so their pictures are
        // requested only once they scroll into view.
        if (tile.right() < 0 || tile.left() > width())
            continue;
        const MessageAttachment &a = _items[i].attachment;
        const QString source = thumbnailSource(a);
        QPainterPath inner;
        inner.addRoundedRect(QRectF(tile).adjusted(2.5, 2.5, -2.5, -2.5), 4, 4);
        p.save();
        // Intersecting keeps the strip's own clip in force; replacing it would let tiles paint
        // into the end insets.
        p.setClipPath(inner, Qt::IntersectClip);
        const QImage picture = _images ? _images->cached(source, tile.size()) : QImage();
        if (!picture.isNull()) {
            const QSize covered = picture.size().scaled(tile.size(), Qt::KeepAspectRatioByExpanding);
            // QRect::center() rounds down from the last pixel: a tile 10 px wide at 0 gives 4, and
            // adding 1 gives the true middle, 5.
            p.drawImage(QRectF(tile.center().x() + 1 - covered.width() / 2.0, tile.center().y() + 1 - covered.height() / 2.0, covered.width(),
                               covered.height()),
                        picture);
        } else {
            p.fillRect(tile, kPlaceholder);
            // Failure is checked before requesting, so a broken picture isn't asked for again on
            // each repaint.
            if (_images && _images->failed(source, tile.size()))
                MediaGlyphs::paint(p, MediaGlyph::brokenImage, QRectF(tile).adjusted(16, 16, -16, -16), QColor(255, 255, 255, 138));
            else if (_images)
                _images->request(source, tile.size());
        }
        p.restore();
        if (isVideo(a)) {
            // Drawn after the restore, so the picture's rounded clip doesn't cut it. The 20 x 14
            // badge leaves a 12 x 12 glyph.
            const QRectF badge(tile.left() + 4, tile.bottom() - 4 - 14, 20, 14);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 140));
            p.drawRoundedRect(badge, 3, 3);
            MediaGlyphs::paint(p, MediaGlyph::play, badge.adjusted(4, 1, -4, -1), Qt::white);
        }
        // The frame fades onto the current tile and off the one before.
        double frame = 0.0;
        // A quarter of the way through, the current tile's frame has opacity 0.25 and the previous
        // one's 0.75.
        if (i == _current)
            frame = _frameProgress;
        else if (i == _previous && _previous != _current)
            frame = 1.0 - _frameProgress;
        if (frame > 0.0) {
            QColor colour = kSelected;
            colour.setAlphaF(frame);
            p.setPen(QPen(colour, 2.5));
            p.setBrush(Qt::NoBrush);
            // Insetting by half the 2.5 px pen keeps the frame inside the tile, its inner edge
            // meeting the picture's 2.5 px inset.
            p.drawRoundedRect(QRectF(tile).adjusted(1.25, 1.25, -1.25, -1.25), 6, 6);
        }
    }
}

void ThumbnailStrip::mousePressEvent(QMouseEvent *event)
{
    // Taken here, so the release comes back and a press on the strip never reaches the page.
    event->accept();
}

void ThumbnailStrip::mouseReleaseEvent(QMouseEvent *event)
{
    // A release in a gap between tiles matches none and emits nothing.
    for (int i = 0; i < _items.size(); ++i)
        if (tileRect(i).contains(event->position().toPoint())) {
            Q_EMIT tileClicked(i);
            return;
        }
}

void ThumbnailStrip::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    // The axis with the larger movement wins, so a plain vertical wheel scrolls the strip too. One
    // notch down is usually -120, which moves the offset forward by 60 px.
    setOffset(_offset - (std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y()) / 2);
    event->accept();
}

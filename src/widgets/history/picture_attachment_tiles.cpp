/*
 * Draws the photo and video tiles of a message bubble and sends their taps to the gallery.
 * Pictures are fetched lazily: painting looks in a cache, asks for what is absent, fills the box
 * with something plain and leaves the result to a later repaint. Lookups, requests and failure
 * checks go by source and decode size, so for one box they must all use the same rounded size. A
 * video tile leaves its background to a poster, which tries the thumbnail, then the first frame,
 * then a camera mark, and adds the sending layer and play mark on top.
 */
#include "widgets/history/picture_attachment_tiles.h"

#include "core/media/image_loader.h"
#include "core/media/video_frame_source.h"
#include "core/models/message_attachment_rules.h"
#include "widgets/history/bubble_glyphs.h"
#include "widgets/history/held_picture_placeholder.h"
#include "widgets/history/message_bubble_style.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr double kCorner = 8;
const QColor kLoadingGrey = QColor::fromRgba(0xFFE0E0E0);
const QColor kFailedVideo = QColor::fromRgba(0xFF111B21);

// Pictures are decoded at the tile's size rounded up to a step, so one decode serves the tile
// at every nearby width.
QSize decodeSizeFor(const QSizeF &box)
{
    // Steps of 64: a width of 300 or 310 gives 320, while 321 gives 384, so small changes of the
    // bubble's width keep hitting the same cached picture.
    const auto up = [](double v) { return static_cast<int>(std::ceil(v / 64) * 64); };
    return {up(box.width()), up(box.height())};
}

// The clip stays on the painter until the caller restores it, so each use sits between save() and
// restore(). Intersecting keeps a clip that was already set in force.
void clipRounded(QPainter &p, const QRectF &box)
{
    QPainterPath path;
    path.addRoundedRect(box, kCorner, kCorner);
    p.setClipPath(path, Qt::IntersectClip);
}

// The picture of `source` covering `box`, cropped at its edges; false when it is not decoded yet
// (it is asked for then) or failed.
bool paintCover(QPainter &p, const HistoryPaintContext &context, const QString &source, const QRectF &box)
{
    if (source.isEmpty() || !context.images)
        return false;
    const QSize size = decodeSizeFor(box.size());
    const QImage picture = context.images->cached(source, size);
    if (picture.isNull()) {
        if (!context.images->failed(source, size))
            context.images->request(source, size);
        return false;
    }
    // Expanding fills the box on both axes and the centring splits the excess evenly. A 320 × 160
    // picture in a 300 × 300 box scales by 1.875 to 600 × 300, and the clip cuts 150 px off each
    // side.
    const QSizeF scaled = QSizeF(picture.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF(box.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), picture);
    return true;
}

// A missing source or loader counts as failed, since nothing would ever arrive and the spinner
// would turn forever. The size must be the one paintCover() requested with, or the failure would
// not be found.
bool pictureFailed(const HistoryPaintContext &context, const QString &source, const QRectF &box)
{
    return source.isEmpty() || !context.images || context.images->failed(source, decodeSizeFor(box.size()));
}

void paintSpinner(QPainter &p, QPointF centre, double side, double stroke, const QColor &color, double phase)
{
    QPen pen(color, stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF ring(centre - QPointF(side / 2, side / 2), QSizeF(side, side));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the negated phase
    // turns the 270° arc clockwise: phase 0.25 starts it at -90°. The inset of half a stroke keeps
    // the line inside `side`.
    p.drawArc(ring.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2), static_cast<int>(-phase * 360 * 16), 270 * 16);
}

// Half-black over the tile, a white spinner and "Sending...": centred, or at the top of a video.
void paintSendingOverlay(QPainter &p, const QRectF &box, bool atTop, const HistoryPaintContext &context)
{
    p.fillRect(box, QColor::fromRgba(0x80000000));
    QFont font = p.font();
    font.setPixelSize(12);
    const double textH = 16;
    const double blockH = 24 + 8 + textH;
    // The block is 48 px high. At the top of a 200 px video it covers 16 to 64, clear of the play
    // disc, which covers 70 to 130; centred, the two would overlap.
    const double top = atTop ? box.top() + 16 : box.center().y() - blockH / 2;
    paintSpinner(p, QPointF(box.center().x(), top + 12), 24, 2, Qt::white, context.animationPhase);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(box.left(), top + 32, box.width(), textH), Qt::AlignCenter, QStringLiteral("Sending..."));
}

} // namespace

// ---- Photo ----

ImageAttachmentTile::ImageAttachmentTile(MessageAttachment attachment, bool sendingOverlay)
    : AttachmentTile(std::move(attachment)), _source(MessageAttachmentRules::mediaSource(_attachment)), _overlay(sendingOverlay)
{
}

QSizeF ImageAttachmentTile::layout(double contentWidth)
{
    return {contentWidth, kHeight};
}

void ImageAttachmentTile::paint(QPainter &painter, const QRectF &box, const HistoryPaintContext &context, const MessageBubbleStyle &style) const
{
    Q_UNUSED(style);
    painter.save();
    clipRounded(painter, box);
    // Must come before paintCover(), which would request the picture and so load it without the
    // click it waits for.
    if (context.images && context.images->awaitsClick(_source)) {
        HeldPicturePlaceholder::paint(painter, box, _source, context.dark);
    } else if (!paintCover(painter, context, _source, box)) {
        painter.fillRect(box, kLoadingGrey);
        // paintCover() returns false both for a picture still loading and for one that failed;
        // this tells the two apart.
        if (pictureFailed(context, _source, box))
            BubbleGlyphs::paint(painter, BubbleGlyph::brokenImage, QRectF(box.center() - QPointF(24, 24), QSizeF(48, 48)),
                                QColor::fromRgba(0xFF9E9E9E));
        else
            paintSpinner(painter, box.center(), 36, 4, QColor::fromRgba(0xFF008069), context.animationPhase);
    }
    if (_overlay)
        paintSendingOverlay(painter, box, false, context);
    painter.restore();
}

// The whole tile is one target, so neither the position nor the size matters.
HistoryHit ImageAttachmentTile::hitTest(QPointF local, const QSizeF &size) const
{
    Q_UNUSED(local);
    Q_UNUSED(size);
    return {HistoryHit::Kind::MediaTile};
}

void ImageAttachmentTile::activate(const HistoryHit &hit, const AttachmentTileActions &actions)
{
    Q_UNUSED(hit);
    // True means the tap was used up by loading the held picture; the gallery opens only when
    // there was nothing to load.
    if (actions.loadHeldPicture && actions.loadHeldPicture(_source))
        return;
    if (actions.openInGallery)
        actions.openInGallery(_attachment);
}

// ---- Video poster ----

VideoMessagePoster::VideoMessagePoster(const MessageAttachment &attachment, VideoFrameSource *frames) : _frames(frames)
{
    // The address was resolved when the message was read.
    _thumbnailUrl = attachment.thumbnailUrl.value_or(QString()).trimmed();
    // Trimming turns an address of blanks into an empty one, which paintFirstFrame() takes as no
    // video at all.
    _videoUrl = MessageAttachmentRules::mediaSource(attachment).trimmed();
}

// True means the box is taken care of, not that a frame was drawn: while the frame decodes nothing
// is painted and the black laid down by paint() shows. False sends paint() on to the camera mark.
bool VideoMessagePoster::paintFirstFrame(QPainter &painter, const QRectF &box) const
{
    if (!_frames || _videoUrl.isEmpty())
        return false;
    const QSize size = decodeSizeFor(box.size());
    const QImage frame = _frames->cached(_videoUrl, size);
    if (frame.isNull()) {
        if (_frames->failed(_videoUrl, size))
            return false;
        // Failure is checked again after the request because it may be known at once; the camera
        // then shows in this same paint instead of a black box.
        _frames->request(_videoUrl, size);
        // Black while the frame decodes.
        return !_frames->failed(_videoUrl, size);
    }
    const QSizeF scaled = QSizeF(frame.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    painter.drawImage(QRectF(box.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), frame);
    return true;
}

// Once the thumbnail has failed at this decode size the answer turns false, and the next paint
// goes on to the video's first frame.
bool VideoMessagePoster::hasNetworkThumb(const HistoryPaintContext &context, QSize decodeSize) const
{
    return !_thumbnailUrl.isEmpty() && !(context.images && context.images->failed(_thumbnailUrl, decodeSize));
}

void VideoMessagePoster::paint(QPainter &painter, const QRectF &box, const HistoryPaintContext &context) const
{
    painter.save();
    clipRounded(painter, box);
    // Laid down first because both the thumbnail and the first frame may leave the box untouched
    // while they load.
    painter.fillRect(box, Qt::black);
    if (hasNetworkThumb(context, decodeSizeFor(box.size()))) {
        // Black while the thumbnail loads.
        paintCover(painter, context, _thumbnailUrl, box);
    } else if (!paintFirstFrame(painter, box)) {
        painter.fillRect(box, kFailedVideo);
        BubbleGlyphs::paint(painter, BubbleGlyph::videoCamera, QRectF(box.center() - QPointF(24, 24), QSizeF(48, 48)),
                            QColor::fromRgba(0x8AFFFFFF));
    }
    painter.restore();
}

// ---- Video ----

VideoAttachmentTile::VideoAttachmentTile(MessageAttachment attachment, bool sendingOverlay, VideoFrameSource *frames)
    : AttachmentTile(std::move(attachment)), _poster(_attachment, frames), _overlay(sendingOverlay), _frames(frames)
{
}

void VideoAttachmentTile::setChangeNotifier(ChangeNotifier notify)
{
    AttachmentTile::setChangeNotifier(std::move(notify));
    if (!_frames)
        return;
    // Drops only this tile's earlier connection, so setting the notifier again does not make one
    // ready frame repaint the tile several times.
    QObject::disconnect(_frames, nullptr, &_guard, nullptr);
    // The frame source is shared, so frames of other videos are reported here too and are filtered
    // by address. The explicit `this->` reaches the tile's method rather than the parameter of the
    // same name. No relayout is asked for, as the tile's height is fixed.
    QObject::connect(_frames, &VideoFrameSource::ready, &_guard, [this](const QString &source) {
        if (source == _poster.videoUrl())
            this->notify(false);
    });
}

QSizeF VideoAttachmentTile::layout(double contentWidth)
{
    return {contentWidth, kHeight};
}

void VideoAttachmentTile::paint(QPainter &painter, const QRectF &box, const HistoryPaintContext &context, const MessageBubbleStyle &style) const
{
    Q_UNUSED(style);
    _poster.paint(painter, box, context);
    painter.save();
    // The poster has restored the painter and with it its own clip; without a new one the sending
    // layer would paint square corners.
    clipRounded(painter, box);
    if (_overlay)
        paintSendingOverlay(painter, box, true, context);
    // The play mark comes after the sending layer, so the layer does not dim it.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(0x4D000000));
    painter.drawEllipse(box.center(), 30, 30);
    BubbleGlyphs::paint(painter, BubbleGlyph::play, QRectF(box.center() - QPointF(18, 18), QSizeF(36, 36)), Qt::white);
    painter.restore();
}

HistoryHit VideoAttachmentTile::hitTest(QPointF local, const QSizeF &size) const
{
    Q_UNUSED(local);
    Q_UNUSED(size);
    return {HistoryHit::Kind::MediaTile};
}

void VideoAttachmentTile::activate(const HistoryHit &hit, const AttachmentTileActions &actions)
{
    Q_UNUSED(hit);
    if (actions.openInGallery)
        actions.openInGallery(_attachment);
}

#pragma once

#include "widgets/history/message_attachment_section.h"

#include <QObject>

// A photo: the picture covering a strip as wide as the bubble allows and 300 px high, cropped,
// with 8-px corners; grey with a spinner while it loads, grey with a broken picture when it
// cannot be had. A tap opens the album at it.
class ImageAttachmentTile final : public AttachmentTile {
public:
    static constexpr double kHeight = 300;
    ImageAttachmentTile(MessageAttachment attachment, bool sendingOverlay);

    [[nodiscard]] QSizeF layout(double contentWidth) override;
    void paint(QPainter &painter, const QRectF &box, const HistoryPaintContext &context, const MessageBubbleStyle &style) const override;
    [[nodiscard]] HistoryHit hitTest(QPointF local, const QSizeF &size) const override;
    void activate(const HistoryHit &hit, const AttachmentTileActions &actions) override;

private:
    QString _source;
    bool _overlay = false;
};

class VideoFrameSource;

// The first picture of a video: the service's thumbnail covering the box; else the video's own
// first frame from the shared frame source (black while it decodes); else, with no video address
// or when neither can be had, a camera. Paints into the box it is given.
class VideoMessagePoster {
public:
    VideoMessagePoster(const MessageAttachment &attachment, VideoFrameSource *frames);
    [[nodiscard]] const QString &thumbnailUrl() const { return _thumbnailUrl; }
    [[nodiscard]] const QString &videoUrl() const { return _videoUrl; }
    // True while the thumbnail is usable (present and not failed).
    [[nodiscard]] bool hasNetworkThumb(const HistoryPaintContext &context, QSize decodeSize) const;
    void paint(QPainter &painter, const QRectF &box, const HistoryPaintContext &context) const;

private:
    // The first frame covering `box`; false when there is none (asked for when it may come).
    bool paintFirstFrame(QPainter &painter, const QRectF &box) const;

    QString _thumbnailUrl;
    QString _videoUrl;
    VideoFrameSource *_frames = nullptr;
};

// A video: a black 200-px strip with its poster, the sending layer when it applies and a play
// mark in the middle. A tap opens the album at it; the bubble never plays the video.
class VideoAttachmentTile final : public AttachmentTile {
public:
    static constexpr double kHeight = 200;
    VideoAttachmentTile(MessageAttachment attachment, bool sendingOverlay, VideoFrameSource *frames = nullptr);

    [[nodiscard]] QSizeF layout(double contentWidth) override;
    void paint(QPainter &painter, const QRectF &box, const HistoryPaintContext &context, const MessageBubbleStyle &style) const override;
    [[nodiscard]] HistoryHit hitTest(QPointF local, const QSizeF &size) const override;
    void activate(const HistoryHit &hit, const AttachmentTileActions &actions) override;
    // Also repaints the tile when its first frame arrives.
    void setChangeNotifier(ChangeNotifier notify) override;

private:
    VideoMessagePoster _poster;
    bool _overlay = false;
    VideoFrameSource *_frames = nullptr;
    QObject _guard; // ends the frame source's connection with the tile
};

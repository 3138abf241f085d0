#pragma once

#include "features/chats/ui/history/message_attachment_section.h"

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

// The first picture of a video: the service's thumbnail covering the box, else a placeholder
// (a camera when there is nothing to show, a spinner meanwhile). Paints into the box it is given.
class VideoMessagePoster {
public:
    explicit VideoMessagePoster(const MessageAttachment &attachment);
    [[nodiscard]] const QString &thumbnailUrl() const { return _thumbnailUrl; }
    // True while the thumbnail is usable (present and not failed).
    [[nodiscard]] bool hasNetworkThumb(const HistoryPaintContext &context, QSize decodeSize) const;
    void paint(QPainter &painter, const QRectF &box, const HistoryPaintContext &context) const;

private:
    QString _thumbnailUrl;
};

// A video: a black 200-px strip with its poster, the sending layer when it applies and a play
// mark in the middle. A tap opens the album at it; the bubble never plays the video.
class VideoAttachmentTile final : public AttachmentTile {
public:
    static constexpr double kHeight = 200;
    VideoAttachmentTile(MessageAttachment attachment, bool sendingOverlay);

    [[nodiscard]] QSizeF layout(double contentWidth) override;
    void paint(QPainter &painter, const QRectF &box, const HistoryPaintContext &context, const MessageBubbleStyle &style) const override;
    [[nodiscard]] HistoryHit hitTest(QPointF local, const QSizeF &size) const override;
    void activate(const HistoryHit &hit, const AttachmentTileActions &actions) override;

private:
    VideoMessagePoster _poster;
    bool _overlay = false;
};

#pragma once

#include "core/models/message.h"
#include "core/models/message_attachment_rules.h"
#include "widgets/history/history_item.h"
#include "widgets/history/message_card_registry.h"

#include <QPoint>
#include <QRectF>

#include <functional>
#include <memory>
#include <vector>

class AudioPlayerFactory;
class DesktopFileActions;
class DocumentTileFiles;
class MessageCardTaps;
class VideoFrameSource;
class UrlOpener;
struct MessageBubbleStyle;

// What the attachment tiles use besides the message; the view that builds the history owns
// them. Any may be null: the tile then offers nothing that needs it.
struct MediaTileServices {
    AudioPlayerFactory *audioPlayers = nullptr;
    DocumentTileFiles *documents = nullptr;
    DesktopFileActions *fileActions = nullptr;
    UrlOpener *urlOpener = nullptr;
    const MessageCardTaps *cards = nullptr;  // taps on the cards, previews and placeholders
    VideoFrameSource *videoFrames = nullptr; // first frames of videos without a thumbnail
    MessageCardRegistry cardKinds{};         // the cards the features build (a stored poll's)
};

// Where a tile's tap lands: the widget that shows it (dialogs, toasts, menus) and the album
// opener of its bubble.
struct AttachmentTileActions {
    QWidget *widget = nullptr;
    QPoint globalPos;
    std::function<void(const MessageAttachment &)> openInGallery;
    // Loads a picture that waits for a click (its host is not the service's); false when the
    // picture was not waiting, so the click means what it always means.
    std::function<bool(const QString &source)> loadHeldPicture;
};

// One tile of the section: a painted piece with its own size, look and taps.
class AttachmentTile {
public:
    // `changed(relayout)` asks the row to repaint, laying it out again when the size changed.
    using ChangeNotifier = std::function<void(bool relayout)>;

    explicit AttachmentTile(MessageAttachment attachment) : _attachment(std::move(attachment)) {}
    virtual ~AttachmentTile() = default;

    [[nodiscard]] const MessageAttachment &attachment() const { return _attachment; }
    // The tile's size for the section's content width (the margin below not included).
    [[nodiscard]] virtual QSizeF layout(double contentWidth) = 0;
    virtual void paint(QPainter &painter, const QRectF &box, const HistoryPaintContext &context, const MessageBubbleStyle &style) const = 0;
    // `local` is relative to the tile's box.
    [[nodiscard]] virtual HistoryHit hitTest(QPointF local, const QSizeF &size) const = 0;
    [[nodiscard]] virtual bool animates() const { return false; }
    // A click on what `hit` names.
    virtual void activate(const HistoryHit &hit, const AttachmentTileActions &actions) = 0;
    // A right-click on the tile: true when the tile opened a menu of its own.
    virtual bool openMenu(const AttachmentTileActions &actions)
    {
        Q_UNUSED(actions);
        return false;
    }
    virtual void setChangeNotifier(ChangeNotifier notify) { _notify = std::move(notify); }

protected:
    void notify(bool relayout) const
    {
        if (_notify)
            _notify(relayout);
    }

    MessageAttachment _attachment;
    ChangeNotifier _notify;
};

// The attachment section of a bubble: one tile per attachment, in the message's order, stacked
// (a voice player, a photo, a video poster or a document tile), each with 8 px below it. A
// view-once message with media gets no tiles here.
class MessageAttachmentSection {
public:
    static constexpr double kTileBelow = 8;

    // `tileKeyPrefix` names the row; each tile's remembered state is keyed by it and the
    // attachment id.
    MessageAttachmentSection(const Message &message, const MediaTileServices *services, const QString &tileKeyPrefix);
    ~MessageAttachmentSection();
    MessageAttachmentSection(const MessageAttachmentSection &) = delete;
    MessageAttachmentSection &operator=(const MessageAttachmentSection &) = delete;

    [[nodiscard]] bool isEmpty() const { return _tiles.empty(); }
    [[nodiscard]] int count() const { return static_cast<int>(_tiles.size()); }
    [[nodiscard]] AttachmentTile *tile(int index) const { return _tiles.at(static_cast<size_t>(index)).tile.get(); }
    [[nodiscard]] QRectF tileRect(int index) const { return _tiles.at(static_cast<size_t>(index)).box; }

    // Lays the tiles out for the bubble's content width; returns the section's size.
    QSizeF layout(double contentWidth);
    // Moves the laid-out tiles to row coordinates.
    void translate(QPointF offset);
    void paint(QPainter &painter, const HistoryPaintContext &context, const MessageBubbleStyle &style) const;
    // Row coordinates; a hit names its tile by `value` (the index).
    [[nodiscard]] HistoryHit hitTest(QPointF pos) const;
    [[nodiscard]] bool animates() const;
    // Tells every tile how to ask its row for a repaint.
    void setChangeNotifier(const AttachmentTile::ChangeNotifier &notify);
    void activate(const HistoryHit &hit, const AttachmentTileActions &actions);
    // A right-click at `pos` (row coordinates): true when a tile opened its own menu.
    bool openMenu(QPointF pos, const AttachmentTileActions &actions);

private:
    struct Slot {
        std::unique_ptr<AttachmentTile> tile;
        QRectF box;
    };
    std::vector<Slot> _tiles;
};

/*
 * Stacks one tile per attachment inside a bubble and passes painting, hits and menus on to them.
 * The constructor picks the tile type, layout gives each tile a box counted from the section's own
 * top left, and translate moves the boxes to row coordinates, which paint, hitTest and openMenu
 * read. So layout comes first, then translate, then the rest. A hit carries its tile's index as
 * text, and activate turns it back into the tile.
 */
#include "widgets/history/message_attachment_section.h"

#include "widgets/history/document_attachment_tile.h"
#include "widgets/history/message_bubble_style.h"
#include "widgets/history/picture_attachment_tiles.h"
#include "widgets/history/voice_message_player.h"

#include <QPainter>

using namespace MessageAttachmentRules;

MessageAttachmentSection::MessageAttachmentSection(const Message &message, const MediaTileServices *services, const QString &tileKeyPrefix)
{
    // The section then stays empty, which is how the bubble knows to drop it.
    if (message.attachments.isEmpty() || showsViewOncePlaceholder(message))
        return;
    for (const MessageAttachment &attachment : message.attachments) {
        std::unique_ptr<AttachmentTile> tile;
        switch (tileKind(attachment)) {
        case TileKind::Audio:
            tile = std::make_unique<VoiceMessagePlayer>(attachment, services ? services->audioPlayers : nullptr);
            break;
        case TileKind::Image:
            tile = std::make_unique<ImageAttachmentTile>(attachment, showsSendingOverlay(attachment, message));
            break;
        case TileKind::Video:
            tile = std::make_unique<VideoAttachmentTile>(attachment, showsSendingOverlay(attachment, message), services ? services->videoFrames : nullptr);
            break;
        case TileKind::Document:
            // With the prefix "m:5" and attachment id 7 the key is "m:5/7", so two documents in
            // one row keep separate keys.
            tile = std::make_unique<DocumentAttachmentTile>(attachment, services, tileKeyPrefix + u'/' + QString::number(attachment.id));
            break;
        }
        _tiles.push_back({std::move(tile), {}});
    }
}

MessageAttachmentSection::~MessageAttachmentSection() = default;

QSizeF MessageAttachmentSection::layout(double contentWidth)
{
    double y = 0;
    double width = 0;
    for (Slot &slot : _tiles) {
        const QSizeF size = slot.tile->layout(contentWidth);
        slot.box = QRectF(QPointF(0, y), size);
        width = std::max(width, size.width());
        // Tiles 100 and 50 high get boxes at 0 and 108, and the section is 166 high: the gap below
        // the last tile counts too.
        y += size.height() + kTileBelow;
    }
    return {width, y};
}

void MessageAttachmentSection::translate(QPointF offset)
{
    // Adds to the present position, so a second call without a new layout in between would shift
    // the tiles twice.
    for (Slot &slot : _tiles)
        slot.box.translate(offset);
}

void MessageAttachmentSection::paint(QPainter &painter, const HistoryPaintContext &context, const MessageBubbleStyle &style) const
{
    for (const Slot &slot : _tiles)
        slot.tile->paint(painter, slot.box, context, style);
}

HistoryHit MessageAttachmentSection::hitTest(QPointF pos) const
{
    for (size_t i = 0; i < _tiles.size(); ++i) {
        const Slot &slot = _tiles[i];
        if (!slot.box.contains(pos))
            continue;
        HistoryHit hit = slot.tile->hitTest(pos - slot.box.topLeft(), slot.box.size());
        // Written over any value the tile set, since activate finds the tile by this index alone.
        hit.value = QString::number(i);
        return hit;
    }
    return {};
}

bool MessageAttachmentSection::animates() const
{
    return std::any_of(_tiles.begin(), _tiles.end(), [](const Slot &slot) { return slot.tile->animates(); });
}

void MessageAttachmentSection::setChangeNotifier(const AttachmentTile::ChangeNotifier &notify)
{
    for (Slot &slot : _tiles)
        slot.tile->setChangeNotifier(notify);
}

void MessageAttachmentSection::activate(const HistoryHit &hit, const AttachmentTileActions &actions)
{
    bool ok = false;
    const int index = hit.value.toInt(&ok);
    if (ok && index >= 0 && index < count())
        tile(index)->activate(hit, actions);
}

bool MessageAttachmentSection::openMenu(QPointF pos, const AttachmentTileActions &actions)
{
    for (Slot &slot : _tiles)
        if (slot.box.contains(pos))
            return slot.tile->openMenu(actions);
    return false;
}

#pragma once

#include "core/models/message.h"
#include "widgets/history/bubble_text_block.h"
#include "widgets/history/history_item.h"
#include "widgets/history/message_attachment_section.h"
#include "widgets/history/message_bubble_rules.h"
#include "widgets/history/message_card_section.h"
#include "widgets/media_gallery_callbacks.h"

#include <QHash>
#include <QList>
#include <QPoint>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

struct MessageBubbleStyle;

// What the user can do on a bubble; the view that builds the bubble owns every effect. An empty
// action hides what would call it or makes the call do nothing.
struct MessageBubbleCallbacks {
    std::function<void()> onDelete;
    std::function<void()> onReply;
    std::function<void()> onForward;
    std::function<void(const QString &emoji)> onReact;
    std::function<void()> onReplyPrivately;
    std::function<void(const QString &text)> onEdit;
    std::function<void(bool pin)> onPin;
    std::function<void()> onEnterSelection;
    std::function<void()> onRetry;
    std::function<void()> onToggleSelection;
    std::function<void()> onOpenReferencedStatus;
    std::function<void()> onOpenReferencedGroup;
    std::function<void(qint64 messageId)> onJumpToMessage;
    std::function<void(const Message &)> onReplyToMessage;
    std::function<void(const Message &)> onForwardMessage;
    std::function<void(const Message &)> onDeleteMessage;
    std::function<void(const Message &, const QString &emoji)> onReactToMessage;
    std::function<void(const Message &, bool pin)> onPinMessage;
    // Long press, right-click and the hover chevron: the message menu at a screen position.
    std::function<void(const Message &, QPoint globalPos, bool isMine)> onOpenMenu;
    // A tapped photo or video: the media viewer on `items` at `startIndex` (within the list).
    std::function<void(const QList<GalleryMediaItem> &items, int startIndex, const MediaGalleryCallbacks &callbacks)> onOpenMediaGallery;
};

// The viewer's actions for a bubble of `message`: the message-taking callbacks when set, else
// the bubble's own actions, which then act only when the item's message is this one.
[[nodiscard]] MediaGalleryCallbacks mediaGalleryCallbacks(const MessageBubbleCallbacks &callbacks, const Message &message);

// What the bubbles of the view's loaded messages look up in the others, shared by all of them:
// the messages their replies quote and the messages with attachments (the conversation's album).
// Copies of those only: holding a share of the whole window would make the view's next change
// of it copy every message.
class ConversationMessages {
public:
    explicit ConversationMessages(const QList<Message> &window = {});
    // In the window's order.
    [[nodiscard]] const QList<Message> &withAttachments() const { return _withAttachments; }
    // A message a reply in the window quotes; null when the window does not hold it.
    [[nodiscard]] const Message *findQuoted(qint64 id) const;

private:
    QList<Message> _withAttachments;
    QHash<qint64, Message> _quoted;
};

// Everything a bubble is drawn from.
struct MessageBubbleInputs {
    Message message;
    qint64 currentUserId = 0;
    bool selectionMode = false;
    bool isSelected = false;
    bool isGroupChat = false;
    bool isChannel = false;
    std::optional<QString> channelName;
    bool senderIsChannelAdmin = false;
    std::shared_ptr<const ConversationMessages> conversationMessages;
    std::optional<QString> peerName;
    std::shared_ptr<const QHash<qint64, QString>> contactNames;
    std::optional<Message> previousMessage;
    std::optional<Message> nextMessage;
    // Read when the bubble is prepared, not watched: names loaded later show on the next build.
    ContactNameLookup contacts;
    CorvessaWebHosts webHosts;
    MediaTileServices media;
    MessageBubbleCallbacks callbacks;
};

// One message of the history: the centred line of a system message, or the bubble with its
// sender row, reply quote, text or deleted line and meta row, the reference strips above it and
// the reaction chips below. Everything that does not depend on the width (texts, markup, links,
// names, marks, the quote picture's source) is worked out once, when the row is first laid out;
// the accessors below describe a bubble that has been laid out.
class MessageBubble final : public HistoryItem {
public:
    explicit MessageBubble(MessageBubbleInputs inputs);
    ~MessageBubble() override;

    // "m:" and the message id, or the client id of a message the service has not stored yet.
    [[nodiscard]] static QString anchorKeyFor(const Message &message);

    [[nodiscard]] const Message &message() const { return _in.message; }
    [[nodiscard]] bool isMine() const { return _mine; }
    [[nodiscard]] bool isContinuation() const { return _continuation; }
    [[nodiscard]] MessageBubbleRules::BubbleCorners corners() const { return _corners; }
    [[nodiscard]] bool showsSenderRow() const { return _senderRow.has_value(); }
    [[nodiscard]] QString senderName() const;
    [[nodiscard]] bool showsInlineMeta() const { return _inlineMeta; }
    [[nodiscard]] MessageBubbleRules::DeliveryMark deliveryMark() const { return _mark; }
    [[nodiscard]] std::optional<MessageBubbleRules::ReplyQuoteContent> replyQuote() const { return _quote; }
    // Where the delivery mark sits (row coordinates); empty for others' messages.
    [[nodiscard]] QRectF deliveryMarkRect() const { return _g.mark; }
    [[nodiscard]] QRectF replyQuoteRect() const { return _g.quote; }
    // Where the text block starts (row coordinates) and the block itself.
    [[nodiscard]] QPointF textOrigin() const { return _g.text; }
    [[nodiscard]] const BubbleTextBlock &textBlock() const { return _text; }
    [[nodiscard]] QRectF indicatorRect() const { return _g.indicator; }
    // The "Read more" line under a body too long to lay out whole (row coordinates); empty when
    // the whole body shows.
    [[nodiscard]] QRectF readMoreRect() const { return _g.readMore; }
    // The attachment tiles (row coordinates once laid out); null without tiles.
    [[nodiscard]] const MessageAttachmentSection *attachmentSection() const { return _section.get(); }
    // The cards, previews, link row and view-once placeholder (row coordinates); null without.
    [[nodiscard]] const MessageCardSection *cardSection() const { return _cards.get(); }
    // Opens the media viewer on the album at `tapped`.
    void openAttachmentInGallery(const MessageAttachment &tapped);

    [[nodiscard]] QString anchorKey() const override { return anchorKeyFor(_in.message); }
    void paint(QPainter &painter, const HistoryPaintContext &context) const override;
    [[nodiscard]] HistoryHit hitTest(QPointF pos, bool hovered) const override;
    [[nodiscard]] QString selectableText() const override { return _text.text(); }
    [[nodiscard]] QRectF bubbleRect() const override { return _g.bubble; }
    [[nodiscard]] bool hasMenu() const override { return !_in.message.isSystem; }
    [[nodiscard]] bool tapSelects() const override { return _in.selectionMode && !_in.message.isSystem; }
    [[nodiscard]] std::optional<bool> selectionMark() const override
    {
        return tapSelects() ? std::optional<bool>(_in.isSelected) : std::nullopt;
    }
    [[nodiscard]] bool animates() const override { return (_section && _section->animates()) || (_cards && _cards->animates()); }
    void activate(const HistoryHit &hit) override;
    void openMenu(QPoint globalPos) override;
    bool openPieceMenu(QPointF pos, QPoint globalPos) override;

protected:
    int layout(int width) override;

private:
    struct SenderRow {
        QString name;
        QColor color; // invalid: the muted colour (a channel post)
        QString avatarName;
        QString avatarUrl;
    };
    struct Strip {
        HistoryHit::Kind kind;
        MessageBubbleRules::ReferenceStripContent content;
        bool tappable = false;
        QRectF rect;
        QString title; // elided to the strip's width
        QStringList lines;
    };
    // Row coordinates of everything laid out for the current width.
    struct Geometry {
        QRectF bubble;
        QRectF senderAvatar;
        QRectF senderName;
        QString senderNameText;
        QRectF quote;
        QStringList quoteLines;
        QString quoteName;
        QPointF text;
        QRectF deleted;
        QRectF meta;
        QRectF mark;
        QRectF indicator;
        QList<QRectF> chips;
        QRectF systemPill;
        QRectF readMore; // the "Read more" line under a cut text
    };

    void prepare();
    void prepareText(const Message &shown);
    void prepareMeta();
    void openFullText();
    [[nodiscard]] static QString readMoreLabel();
    int layoutSystem(int width);
    [[nodiscard]] QSizeF metaSize(double *baseline) const;
    void paintSystem(QPainter &painter, const MessageBubbleStyle &style, const HistoryPaintContext &context) const;
    void paintFrame(QPainter &painter, const MessageBubbleStyle &style) const;
    void paintSenderRow(QPainter &painter, const MessageBubbleStyle &style, const HistoryPaintContext &context) const;
    void paintQuote(QPainter &painter, const MessageBubbleStyle &style, const HistoryPaintContext &context) const;
    void paintStrip(QPainter &painter, const MessageBubbleStyle &style, const Strip &strip, const HistoryPaintContext &context) const;
    void paintMeta(QPainter &painter, const MessageBubbleStyle &style) const;
    void paintIndicator(QPainter &painter, const MessageBubbleStyle &style, const HistoryPaintContext &context) const;
    void paintReactions(QPainter &painter, const MessageBubbleStyle &style) const;
    [[nodiscard]] AttachmentTileActions tileActions(QPoint globalPos);

    MessageBubbleInputs _in;
    bool _prepared = false;
    bool _mine = false;
    bool _continuation = false;
    bool _nextContinues = false;
    MessageBubbleRules::BubbleCorners _corners;
    std::optional<CorvessaChatLinkMatch> _specialLink;
    bool _showBody = false;
    bool _bodyCut = false; // the body is longer than a bubble lays out
    bool _inlineMeta = false;
    bool _richContent = false;
    std::optional<SenderRow> _senderRow;
    std::optional<MessageBubbleRules::ReplyQuoteContent> _quote;
    QList<Strip> _strips;
    BubbleTextBlock _text;
    QString _timeText;
    bool _edited = false;
    MessageBubbleRules::DeliveryMark _mark = MessageBubbleRules::DeliveryMark::Sent;
    QStringList _reactions;
    std::unique_ptr<MessageAttachmentSection> _section;
    std::unique_ptr<MessageCardSection> _cards;
    Geometry _g;
};

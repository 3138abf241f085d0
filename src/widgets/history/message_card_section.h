#pragma once

#include "core/models/message.h"
#include "utils/corvessa_chat_link_parser.h"
#include "widgets/history/message_card_rules.h"
#include "widgets/history/history_item.h"

#include <QColor>
#include <QObject>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class MessageCardRegistry;
class MessageCardTaps;
class QPainter;

// The theme's colours of the cards and placeholders.
struct MessageCardPalette {
    bool dark = false;
    QColor cardFill, cardBorder, primary, secondary;
    QColor surfaceHighest, outlineVariant, onSurface, onSurfaceVariant;

    [[nodiscard]] static const MessageCardPalette &forTheme(bool dark);
};

// One painted piece of the section: a card, a preview, a header, a placeholder or the row.
class MessageCardPiece {
public:
    using ChangeNotifier = std::function<void(bool relayout)>;

    virtual ~MessageCardPiece() = default;
    // The piece's size in a column of `width` (the gap below not included).
    [[nodiscard]] virtual QSizeF layout(double width) = 0;
    [[nodiscard]] virtual double gapBelow() const { return 8; }
    virtual void paint(QPainter &painter, const QRectF &box, const HistoryPaintContext &context) const = 0;
    // A tap anywhere on the piece acts (the pointer becomes a hand over it).
    [[nodiscard]] virtual bool tappable() const { return false; }
    // What a tap at `local` (relative to the piece's box) would act on: an Action hit whose value
    // names the target inside the piece, or None. A piece that acts as a whole (tappable()) is
    // one target with an empty name.
    [[nodiscard]] virtual HistoryHit hitTest(QPointF local) const;
    // Acts on `target`, the name an Action hit of this piece carried.
    virtual void activate(QWidget *context, const QString &target)
    {
        Q_UNUSED(context);
        Q_UNUSED(target);
    }
    [[nodiscard]] virtual bool animates() const { return false; }
    void setChangeNotifier(ChangeNotifier notify) { _notify = std::move(notify); }

protected:
    void notify(bool relayout) const
    {
        if (_notify)
            _notify(relayout);
    }

private:
    ChangeNotifier _notify;
};

// The structured pieces of a bubble, stacked under its attachments and above its text, in a
// fixed order: the view-once placeholder (standing for all the attachments), the location,
// contact, coin, poll and call cards, then either the world-feed header and card or one preview
// per link-preview entry, then the group-link action row. A stored poll shows the card its
// feature registered (see MessageCardRegistry); one not stored yet shows its text. Built once
// per bubble; hit-tests and taps use row coordinates after translate().
class MessageCardSection {
public:
    struct Inputs {
        const Message *message = nullptr;
        bool isMine = false;
        std::optional<CorvessaChatLinkMatch> specialLink;
        const MessageCardTaps *actions = nullptr;         // null: nothing acts on a tap
        QString rowKey;                                   // the bubble's anchor key
        const MessageCardRegistry *cardKinds = nullptr;   // the features' cards; null: a poll shows its text
        bool isGroupChat = false;                         // a group's poll loads through its group message
    };

    explicit MessageCardSection(const Inputs &in);
    ~MessageCardSection();
    MessageCardSection(const MessageCardSection &) = delete;
    MessageCardSection &operator=(const MessageCardSection &) = delete;

    [[nodiscard]] bool isEmpty() const { return _pieces.empty(); }
    [[nodiscard]] int count() const { return static_cast<int>(_pieces.size()); }
    [[nodiscard]] QRectF pieceRect(int index) const { return _pieces.at(static_cast<size_t>(index)).box; }
    [[nodiscard]] MessageCardPiece *piece(int index) const { return _pieces.at(static_cast<size_t>(index)).piece.get(); }

    // Lays the pieces out in a column at most `contentWidth` wide; returns the section's size.
    QSizeF layout(double contentWidth);
    void translate(QPointF offset);
    void paint(QPainter &painter, const HistoryPaintContext &context) const;
    // An Action hit on what a piece acts on ("card:<index>", then ":" and the target inside the
    // piece when it has several); None elsewhere.
    [[nodiscard]] HistoryHit hitTest(QPointF pos) const;
    void activate(const HistoryHit &hit, QWidget *context);
    [[nodiscard]] bool animates() const;
    void setChangeNotifier(const MessageCardPiece::ChangeNotifier &notify);

private:
    struct Slot {
        std::unique_ptr<MessageCardPiece> piece;
        QRectF box;
    };
    std::vector<Slot> _pieces;
};

// The painted call card of `content`; an active call with a link joins through `taps`.
[[nodiscard]] std::unique_ptr<MessageCardPiece> makeCallCardPiece(MessageCardRules::CallCardContent content, CallCard call,
                                                                  const MessageCardTaps *taps);

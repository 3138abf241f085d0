#pragma once

#include "features/polls/ui/poll_message_widget.h"
#include "widgets/history/message_card_section.h"

#include <QObject>

class MessageCardRegistry;

// The poll card of a stored poll message inside the bubble's card section: the list's
// PollMessageWidget for the message. It follows its own poll in the list's store, so a load or a
// vote lays out and repaints this row only; its option bars are the piece's tap targets.
class PollCardPiece final : public MessageCardPiece {
public:
    // `store` must outlive the piece (the list owns both).
    PollCardPiece(qint64 messageId, bool isGroup, PollCardStore *store);

    [[nodiscard]] const PollMessageWidget &card() const { return _card; }

    [[nodiscard]] QSizeF layout(double width) override { return _card.layout(width); }
    [[nodiscard]] double gapBelow() const override { return 0; }
    void paint(QPainter &painter, const QRectF &box, const HistoryPaintContext &context) const override;
    // An option bar of an open poll; nothing elsewhere on the card.
    [[nodiscard]] HistoryHit hitTest(QPointF local) const override;
    void activate(QWidget *context, const QString &target) override;

private:
    PollMessageWidget _card;
    QObject _guard; // ends the store connection with the piece
};

// Registers the poll card: a stored poll's card follows `store` (which must outlive the pieces,
// the list owns both); without a registered card a poll shows its text.
void registerPollCard(MessageCardRegistry &registry, PollCardStore *store);

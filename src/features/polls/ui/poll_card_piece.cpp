#include "features/polls/ui/poll_card_piece.h"

#include "features/polls/poll_card_store.h"
#include "widgets/history/message_card_registry.h"

PollCardPiece::PollCardPiece(qint64 messageId, bool isGroup, PollCardStore *store) : _card(messageId, isGroup, false, store)
{
    // The spinner, the poll and a vote's answer may differ in size: the row is laid out again.
    QObject::connect(store, &PollCardStore::changed, &_guard, [this](qint64 changed) {
        if (changed == _card.messageId())
            notify(true);
    });
}

void PollCardPiece::paint(QPainter &painter, const QRectF &box, const HistoryPaintContext &context) const
{
    // The theme of the moment: a row built before the theme changed paints in the new one.
    _card.paint(painter, box, context.dark);
}

HistoryHit PollCardPiece::hitTest(QPointF local) const
{
    const HistoryHit hit = _card.hitTest(local);
    return hit.kind == HistoryHit::Kind::Action ? hit : HistoryHit();
}

void PollCardPiece::activate(QWidget *context, const QString &target)
{
    Q_UNUSED(context);
    _card.activate({HistoryHit::Kind::Action, target});
}

void registerPollCard(MessageCardRegistry &registry, PollCardStore *store)
{
    if (!store)
        return;
    registry.add(MessageCardKind::poll, [store](const MessageCardRegistry::Context &card) -> std::unique_ptr<MessageCardPiece> {
        return std::make_unique<PollCardPiece>(card.message->id, card.isGroupChat, store);
    });
}

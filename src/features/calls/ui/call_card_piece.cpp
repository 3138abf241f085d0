/*
 * Derives a call card's texts and state from the call data, and registers the factory that builds
 * the card for a message. A message without a call part gets no piece.
 */
#include "features/calls/ui/call_card_piece.h"

#include "features/calls/call_data.h"
#include "widgets/history/message_card_registry.h"
#include "widgets/history/message_card_section.h"

MessageCardRules::CallCardContent callCardContent(const CallCard &call, bool isMine, const QString &localTime)
{
    using MessageCardRules::CallDirection;
    MessageCardRules::CallCardContent card;
    card.video = call.isVideo();
    // A call without a status counts as ended, so it is never offered for joining.
    const QString status = call.status.value_or(QStringLiteral("ended"));
    card.active = status == u"calling" || status == u"ongoing";
    const bool missed = call.missed;
    const std::optional<qint64> &seconds = call.durationSeconds;
    card.title = card.video ? QStringLiteral("Video call") : QStringLiteral("Voice call");
    // Missed wins over active, here and for the direction: a missed call that is still "ongoing"
    // gets no "Join now" in its title.
    if (missed)
        card.title.prepend(QStringLiteral("Missed "));
    else if (card.active)
        card.title.append(QStringLiteral(" - Join now"));
    // A duration of 0 counts as none: an inactive call then shows its local time, and an active
    // one has no subtitle.
    if (seconds && *seconds >= 1)
        card.subtitle = formatCallDurationLabel(*seconds);
    else if (!card.active)
        card.subtitle = localTime;
    card.callLink = call.link();
    card.showsJoinPill = card.active && !card.callLink.isEmpty();
    card.direction = missed ? CallDirection::Missed : card.active ? CallDirection::Active : isMine ? CallDirection::Outgoing : CallDirection::Incoming;
    return card;
}

void registerCallCard(MessageCardRegistry &registry)
{
    registry.add(MessageCardKind::call, [](const MessageCardRegistry::Context &card) -> std::unique_ptr<MessageCardPiece> {
        const CallCard *call = card.message->parts.find<CallCard>();
        if (!call)
            return nullptr;
        const QString time = card.message->createdAt.dateTime.toLocalTime().toString(QStringLiteral("H:mm"));
        return makeCallCardPiece(callCardContent(*call, card.isMine, time), *call, card.taps);
    });
}

/*
 * Finds the factory registered for a card kind and runs it on the given context.
 */
#include "widgets/history/message_card_registry.h"

#include "widgets/history/message_card_section.h"

std::unique_ptr<MessageCardPiece> MessageCardRegistry::make(const QString &kind, const Context &context) const
{
    const auto found = _factories.constFind(kind);
    return found == _factories.constEnd() ? nullptr : (*found)(context);
}

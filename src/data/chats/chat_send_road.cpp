/*
 * Passes a draft to the installed handler and returns its result, or throws while there is none;
 * the provider creates the road without a handler.
 */
#include "data/chats/chat_send_road.h"

#include "core/async/exceptions.h"

QString ChatSendRoad::send(ChatRef chat, const Draft &draft) const
{
    if (!_handler)
        throw CorvessaException(QStringLiteral("Messages cannot be sent before the account is ready"));
    return _handler(chat, draft);
}

const Provider<ChatSendRoad> chatSendRoadProvider("chatSendRoadProvider", [](ProviderContainer &) { return std::make_unique<ChatSendRoad>(); });

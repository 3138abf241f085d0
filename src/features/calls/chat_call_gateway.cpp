#include "features/calls/chat_call_gateway.h"

#include "core/providers/core_providers.h"
#include "features/calls/api_chat_call_gateway.h"
#include "features/calls/dismissed_dead_calls.h"

const Provider<StartedCall> startedCallProvider = stateProvider<std::optional<OutgoingCallScreen>>("startedCallProvider");

const Provider<ChatCallGateway> chatCallGatewayProvider("chatCallGatewayProvider", [](ProviderContainer &c) -> std::unique_ptr<ChatCallGateway> {
    return std::make_unique<ApiChatCallGateway>(c.read(apiServiceProvider), c.read(dismissedDeadCallKeysProvider), c.read(startedCallProvider));
});

#pragma once

#include "core/providers/provider_container.h"
#include "core/providers/state_cell.h"
#include "data/calls/chat_call_gateway.h"

// The call started here as its in-call screen would show it, for the call bar that stands in for
// that screen (its peer and an End button): set when the screen is pushed, none again when the
// call is ended or the service reports it over.
using StartedCall = StateCell<std::optional<OutgoingCallScreen>>;
extern const Provider<StartedCall> startedCallProvider;

// The program's gateway, on the REST client; tests override it with FakeChatCallGateway.
extern const Provider<ChatCallGateway> chatCallGatewayProvider;

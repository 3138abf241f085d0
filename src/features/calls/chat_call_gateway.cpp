/*
 * Defines the shared provider for the call started on this device.
 */
#include "features/calls/chat_call_gateway.h"

const Provider<StartedCall> startedCallProvider = stateProvider<std::optional<OutgoingCallScreen>>("startedCallProvider");

#pragma once

#include "data/chat_sender.h"

class ProviderContainer;

// The signed-in account's road to the service: its chat repository, and the network flag.
[[nodiscard]] ChatSender::Road sendingRoadOf(ProviderContainer &container);
// Points the features' road of messages (chatSendRoadProvider) at the signed-in account's sender.
void installSendingRoad(ProviderContainer &container);

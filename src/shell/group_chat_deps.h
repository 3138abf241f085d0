#pragma once

#include "core/providers/provider_container.h"

struct ChatViewDeps;

// Gives the chat views the groups feature's part of a group or channel screen.
void fillChatViewGroupLayer(ChatViewDeps &deps, ProviderContainer &c);

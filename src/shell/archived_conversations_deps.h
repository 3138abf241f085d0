#pragma once

#include "features/chats/archive/ui/archived_conversations_screen.h"

class ProviderContainer;

// The archived page's collaborators, taken from `container`, which outlives the page.
[[nodiscard]] ArchivedConversationsScreen::Deps archivedConversationsDeps(ProviderContainer &container);

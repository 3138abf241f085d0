#pragma once

#include "core/models/conversation_summary.h"
#include "core/providers/state_cell.h"

// The archived one-to-one chats for the archived page, as ChatRepository::getArchivedConversations
// gives them. Loaded once when first read; the list then stays for later visits of the page until
// it is refreshed there (Retry or the refresh button). The chat list's own archived filter reads
// another source.
extern const Provider<FutureCell<QList<ConversationSummary>>> archivedPageConversationsProvider;

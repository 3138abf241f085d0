#pragma once

#include "core/models/chat_ref.h"

#include <QString>

// The SQL of the cache's hot reads, kept in one place so that the query-plan test checks the very
// texts the store runs: each must reach its rows through an index (Schema::indexes() or the
// primary key's), never by scanning a table or sorting in a temporary tree.
namespace CacheQueries {

// Every column of messages in order (for MessageRow::read), with NULL for those a chat Message
// does not read back.
[[nodiscard]] QString messageColumns();
// "conversation_id" or "group_id": the column naming a message's chat.
[[nodiscard]] QString chatColumn(const ChatRef &chat);

// Binds: chat id. Every message of the chat but those deleted for me, oldest first.
[[nodiscard]] QString allMessages(const ChatRef &chat);
// Binds: chat id, limit. The newest messages, newest first.
[[nodiscard]] QString newestMessages(const ChatRef &chat);
// Binds: chat id, row key of the anchor, limit. The messages before the anchor, newest first.
[[nodiscard]] QString messagesBefore(const ChatRef &chat);
// Binds: chat id, server id. That message of the chat unless deleted for me.
[[nodiscard]] QString messageById(const ChatRef &chat);
// One row by its key (the client uuid, or the server key of a message that has none).
[[nodiscard]] QString messageByKey();
// Binds: chat id, lowest and highest server id. Server id and row key of every cached row of the
// chat with a server id in that range.
[[nodiscard]] QString keysByServerId(const ChatRef &chat);
// Binds: row key.
[[nodiscard]] QString deleteMessageByKey();
// Every list row (for ConversationRow::read and GroupRow::read), by the lists' sort key: pinned
// first, then the latest message first.
[[nodiscard]] QString conversationRows();
[[nodiscard]] QString groupRows();

} // namespace CacheQueries

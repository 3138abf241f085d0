#pragma once

#include "core/models/chat_ref.h"
#include "core/models/conversation_summary.h"
#include "core/models/group_summary.h"
#include "core/models/message.h"

#include <QList>
#include <QString>

#include <optional>

class ChatFeed;

namespace SidebarInbox {

// The row text of a message: its trimmed body (cut to 117 code units and "..." beyond 120), else
// the attachments' summary, else "New message".
[[nodiscard]] QString previewFromMessage(const Message &message);
[[nodiscard]] QString previewFromAttachments(const QList<MessageAttachment> &attachments);
// The row text of an inbox message from its JSON (which may not read as a Message): the body as
// previewFromMessage cuts it, else the attachments listed or flagged, else "New message".
[[nodiscard]] QString previewFromInboxMessage(const QJsonObject &message);
// The tick of an own message; none for someone else's.
[[nodiscard]] std::optional<QString> outgoingStatusFromMessage(const Message &message, bool fromMe);
// The newest message that is not a system message; the first of equal times wins.
[[nodiscard]] std::optional<Message> newestNonSystemMessage(const QList<Message> &messages);
// Positive unread counts of non-archived conversations and of groups that are not channels.
[[nodiscard]] int computeUnreadTotal(const QList<ConversationSummary> &conversations, const QList<GroupSummary> &groups);

// The chat was read here: its row and its cached count show none.
void clearUnread(ChatFeed &feed, ChatRef chat);

} // namespace SidebarInbox

#pragma once

#include "core/models/chat_ref.h"
#include "core/models/conversation_summary.h"
#include "core/models/group_summary.h"
#include "core/models/message.h"
#include "core/providers/provider_container.h"

#include <QList>
#include <QString>

#include <optional>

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

// A message sent here moves its chat's row (unread count left alone).
void bumpChat(ProviderContainer &container, ChatRef chat, const Message &message, bool fromMe = true);
// The chat was read here: its row and its cached count show none.
void clearUnread(ProviderContainer &container, ChatRef chat);
// A receipt of the user's own message: its cached copy takes the new ticks, and so does the
// chat's row when the message is the one it shows.
void applyReceipt(ProviderContainer &container, ChatRef chat, qint64 messageId, std::optional<QString> status,
                  std::optional<QString> rawDeliveredAt, std::optional<QString> rawReadAt);

} // namespace SidebarInbox

// The name the chat views and the notification reply path call.
inline void bumpConversationInSidebar(ProviderContainer &c, qint64 id, const Message &message, bool fromMe = true)
{
    SidebarInbox::bumpChat(c, ChatRef::conversation(id), message, fromMe);
}

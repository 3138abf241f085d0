#pragma once

#include "core/models/chat_ref.h"
#include "core/models/conversation_summary.h"
#include "core/models/group_summary.h"
#include "core/models/message.h"
#include "core/providers/state_cell.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The latest local activity of one conversation or group, shown on its sidebar row until the
// fetched list catches up with it.
struct SidebarInboxPatch {
    QString preview;
    QDateTime lastMessageAt;
    bool fromMe = false;
    // "sending", "failed", "delivered", "read" or "sent" for an own message; none otherwise.
    std::optional<QString> outgoingStatus;

    friend bool operator==(const SidebarInboxPatch &, const SidebarInboxPatch &) = default;
};

using SidebarPatchMap = QHash<qint64, SidebarInboxPatch>;
using SidebarUnreadOverrides = QHash<qint64, qint64>;

// The optimistic overlay over the fetched chat lists, per chat id. Every write publishes a new
// map, so watchers always see whole values. All of it belongs to the signed-in account and is
// emptied at every account change.
extern const Provider<StateCell<SidebarPatchMap>> conversationSidebarPatchesProvider;
extern const Provider<StateCell<SidebarPatchMap>> groupSidebarPatchesProvider;
extern const Provider<StateCell<SidebarUnreadOverrides>> conversationUnreadOverridesProvider;
extern const Provider<StateCell<SidebarUnreadOverrides>> groupUnreadOverridesProvider;
// Groups created here that the fetched group list may not hold yet, in creation order.
extern const Provider<StateCell<QList<GroupSummary>>> sidebarPendingGroupsProvider;

// The fetched list with the patches and overrides laid over it (and, for groups, the pending
// groups added), sorted pinned first and newest first. Loading and failed states of the fetched
// list pass through; a refresh that keeps its rows counts as data.
template <typename Row>
class SidebarListNotifier : public StateCell<AsyncValue<QList<Row>>> {
public:
    explicit SidebarListNotifier(ProviderContainer &container);

private:
    void recompute();
    ProviderContainer &_container;
};

extern const Provider<SidebarListNotifier<ConversationSummary>> sidebarConversationsProvider;
extern const Provider<SidebarListNotifier<GroupSummary>> sidebarGroupsProvider;

// The unread total of both sidebar lists, kept up to date as they change; announced only when the
// number itself changes. It is the value of sidebarUnreadTotalProvider, installed by the
// composition root (the badge and the rail read that cell from below this layer).
class SidebarUnreadTotal : public StateCell<int> {
public:
    explicit SidebarUnreadTotal(ProviderContainer &container);

private:
    void recompute();
    ProviderContainer &_container;
};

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

[[nodiscard]] QList<ConversationSummary> mergeConversationPatches(const QList<ConversationSummary> &fetched, const SidebarPatchMap &patches,
                                                                  const SidebarUnreadOverrides &overrides);
[[nodiscard]] QList<GroupSummary> mergeGroupPatches(const QList<GroupSummary> &fetched, const SidebarPatchMap &patches,
                                                    const SidebarUnreadOverrides &overrides);
// Positive unread counts of non-archived conversations and of groups that are not channels.
[[nodiscard]] int computeUnreadTotal(const QList<ConversationSummary> &conversations, const QList<GroupSummary> &groups);

// Writes the chat's patch from `message` at once, then moves its cached row (unread count left
// alone). The cache step's failure is swallowed; the returned task never fails.
[[nodiscard]] QCoro::Task<> bumpChat(ProviderContainer &container, ChatRef chat, const Message &message, bool fromMe = true);
// The patch of a realtime inbox event ("sent" for an own message); the caller updates the cache.
void patchFromInbox(ProviderContainer &container, ChatRef chat, bool fromMe, const QString &preview, const QDateTime &time);
// Override 0 at once, then the cached count 0. Never fails.
[[nodiscard]] QCoro::Task<> clearUnread(ProviderContainer &container, ChatRef chat);
// Bumps the chat from the newest non-system message of a loaded list; `fromMe` when
// `currentUserId` sent it. Nothing for a list without one.
[[nodiscard]] QCoro::Task<> syncFromLoadedMessages(ProviderContainer &container, ChatRef chat, std::optional<qint64> currentUserId,
                                                   const QList<Message> &messages);
// A delivery or read receipt (as ConversationMessageList::applyReceipt reads it) for the user's own
// message: its cached copy takes the new ticks and, when it is the chat's newest message, so
// does the chat's row, cached and shown. Someone else's message, or one that is not cached,
// changes nothing. Never fails.
[[nodiscard]] QCoro::Task<> applyReceipt(ProviderContainer &container, ChatRef chat, qint64 messageId, std::optional<QString> status,
                                         std::optional<QString> rawDeliveredAt, std::optional<QString> rawReadAt,
                                         std::optional<qint64> currentUserId);
// Sets the chat's unread override (0 for a chat that is open or read).
void setUnreadOverride(ProviderContainer &container, ChatRef chat, qint64 count);
// Lets the fetched count show again: a new message raised it after the chat was read here.
void dropUnreadOverride(ProviderContainer &container, ChatRef chat);

} // namespace SidebarInbox

// The names the chat views, the notification reply path and the inbox sync call.
[[nodiscard]] inline QCoro::Task<> bumpConversationInSidebar(ProviderContainer &c, qint64 id, const Message &message, bool fromMe = true)
{
    return SidebarInbox::bumpChat(c, ChatRef::conversation(id), message, fromMe);
}
[[nodiscard]] inline QCoro::Task<> bumpGroupInSidebar(ProviderContainer &c, qint64 id, const Message &message, bool fromMe = true)
{
    return SidebarInbox::bumpChat(c, ChatRef::group(id), message, fromMe);
}
inline void patchConversationSidebarFromInbox(ProviderContainer &c, qint64 id, bool fromMe, const QString &preview, const QDateTime &time)
{
    SidebarInbox::patchFromInbox(c, ChatRef::conversation(id), fromMe, preview, time);
}
inline void patchGroupSidebarFromInbox(ProviderContainer &c, qint64 id, bool fromMe, const QString &preview, const QDateTime &time)
{
    SidebarInbox::patchFromInbox(c, ChatRef::group(id), fromMe, preview, time);
}
[[nodiscard]] inline QCoro::Task<> clearConversationUnreadInSidebar(ProviderContainer &c, qint64 id)
{
    return SidebarInbox::clearUnread(c, ChatRef::conversation(id));
}
[[nodiscard]] inline QCoro::Task<> clearGroupUnreadInSidebar(ProviderContainer &c, qint64 id)
{
    return SidebarInbox::clearUnread(c, ChatRef::group(id));
}
[[nodiscard]] inline QCoro::Task<> syncConversationSidebarFromLoadedMessages(ProviderContainer &c, qint64 id, std::optional<qint64> currentUserId,
                                                                              const QList<Message> &messages)
{
    return SidebarInbox::syncFromLoadedMessages(c, ChatRef::conversation(id), currentUserId, messages);
}
[[nodiscard]] inline QCoro::Task<> syncGroupSidebarFromLoadedMessages(ProviderContainer &c, qint64 id, std::optional<qint64> currentUserId,
                                                                       const QList<Message> &messages)
{
    return SidebarInbox::syncFromLoadedMessages(c, ChatRef::group(id), currentUserId, messages);
}

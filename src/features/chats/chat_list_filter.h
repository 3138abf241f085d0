#pragma once

#include "core/models/conversation_summary.h"
#include "core/models/group_summary.h"
#include "data/chats/chat_list_order.h"

#include <QList>
#include <QSet>
#include <QString>

#include <algorithm>
#include <optional>

// The conversations and groups the user marked unread from a row menu. A marked row looks unread
// and passes the "unread" filter whatever its count. Ids keep the order in which they were marked.
struct ManualUnreadMarkers {
    QList<qint64> conversationIds;
    QList<qint64> groupIds;

    [[nodiscard]] bool hasConversation(qint64 id) const { return conversationIds.contains(id); }
    [[nodiscard]] bool hasGroup(qint64 id) const { return groupIds.contains(id); }
    // Element by element: Qt 6.4 compares two empty lists with memcmp on a null pointer.
    friend bool operator==(const ManualUnreadMarkers &a, const ManualUnreadMarkers &b)
    {
        return std::equal(a.conversationIds.cbegin(), a.conversationIds.cend(), b.conversationIds.cbegin(), b.conversationIds.cend()) &&
               std::equal(a.groupIds.cbegin(), a.groupIds.cend(), b.groupIds.cbegin(), b.groupIds.cend());
    }
};

// One entry of the merged chat list: which list it comes from and its place in that list.
struct ChatListRef {
    bool isGroup = false;
    int index = 0;
    friend bool operator==(const ChatListRef &, const ChatListRef &) = default;
};

// What the sidebar's list shows for its inputs: the conversations and groups kept by the filter
// pill and the typed query, hidden conversations removed, joined (conversations first) and sorted
// by their ChatListPlace. Pure functions; nothing is cached: apply runs over the whole lists,
// keeps and placeOf tell one chat's fate when only that chat changed.
namespace ChatListFilter {

inline const QString kAll = QStringLiteral("all");
inline const QString kUnread = QStringLiteral("unread");
inline const QString kGroups = QStringLiteral("groups");
inline const QString kChannels = QStringLiteral("channels");
inline const QString kArchived = QStringLiteral("archived");
inline const QString kBroadcast = QStringLiteral("broadcast");
inline const QString kLabelPrefix = QStringLiteral("label-");

struct Inputs {
    const QList<ConversationSummary> &conversations;
    const QList<GroupSummary> &groups;
    const QSet<qint64> &hiddenConversationIds;
    // As typed, untrimmed; compared lower-cased.
    const QString &query;
    const QString &filterKey;
    const ManualUnreadMarkers &markers;
};

[[nodiscard]] QList<ChatListRef> apply(const Inputs &inputs);
// Whether the filter, the query and the hidden chats keep one chat of the inputs' lists.
[[nodiscard]] bool keeps(const Inputs &inputs, ChatListRef chat);
// Where one chat of the inputs' lists stands; apply sorts by it.
[[nodiscard]] ChatListPlace placeOf(const Inputs &inputs, ChatListRef chat);

[[nodiscard]] bool isChannel(const GroupSummary &group);
// The label id of a "label-<id>" key; none for any other key or a label part that is no integer.
[[nodiscard]] std::optional<qint64> labelIdOf(const QString &filterKey);
// The empty list's text for the filter and query.
[[nodiscard]] QString emptyMessage(const QString &filterKey, const QString &query);
// The Unread pill's count: positive unread counts of unarchived conversations and of groups that
// are not channels; markers and hidden chats do not change it.
[[nodiscard]] qint64 unreadPillCount(const QList<ConversationSummary> &conversations, const QList<GroupSummary> &groups);

} // namespace ChatListFilter

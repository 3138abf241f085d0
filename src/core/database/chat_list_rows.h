#pragma once

#include "core/database/cache_queries.h"
#include "core/database/row_records.h"
#include "core/models/chat_ref.h"
#include "core/models/conversation_summary.h"
#include "core/models/group_summary.h"

#include <QDateTime>

// How a chat-list summary maps onto its cache table. Both kinds keep the same list columns (last
// message, ticks, unread count, pin, mute, labels), written and read by one mapping; each kind adds
// its own columns (the peer and the archive time; the group's name, picture and kind).
template <typename Summary>
struct ChatListTable;

template <>
struct ChatListTable<ConversationSummary> {
    using Companion = ConversationsCompanion;
    using Row = ConversationRow;
    static constexpr ChatRef::Kind kKind = ChatRef::Kind::Conversation;
    // A list answer leaves out archived conversations: their cached rows stay.
    static constexpr bool kHoldsOnlyTheList = false;
    static QString listName() { return QStringLiteral("cached conversations"); }
    static QString selectRows() { return CacheQueries::conversationRows(); }
    static void writeOwn(Companion &row, const ConversationSummary &c);
    static void readOwn(ConversationSummary &c, const Row &row);
};

template <>
struct ChatListTable<GroupSummary> {
    using Companion = GroupsCompanion;
    using Row = GroupRow;
    static constexpr ChatRef::Kind kKind = ChatRef::Kind::Group;
    // A group missing from the list was left or removed: its row goes.
    static constexpr bool kHoldsOnlyTheList = true;
    static QString listName() { return QStringLiteral("cached groups"); }
    static QString selectRows() { return CacheQueries::groupRows(); }
    static void writeOwn(Companion &row, const GroupSummary &g);
    static void readOwn(GroupSummary &g, const Row &row);
};

namespace ChatListRows {

// Label ids as stored in label_ids_json: "[3,7]"; reading drops what is not an id above 0.
[[nodiscard]] QString encodeLabelIds(const QList<qint64> &ids);
[[nodiscard]] QList<qint64> decodeLabelIds(const QString &json);

// The row of `summary`, synced at `syncedAt`.
template <typename Summary>
[[nodiscard]] typename ChatListTable<Summary>::Companion toRow(const Summary &summary, const QDateTime &syncedAt)
{
    typename ChatListTable<Summary>::Companion row;
    row.id = summary.id;
    row.lastMessage = summary.lastMessagePreview;
    row.lastMessageFromMe = summary.lastMessageFromMe;
    row.lastMessageOutgoingStatus = summary.lastMessageOutgoingStatus;
    row.unreadCount = summary.unreadCount;
    row.updatedAt = summary.lastMessageAt;
    row.isPinned = summary.isPinned;
    row.isMuted = summary.isMuted;
    row.lastSyncedAt = syncedAt;
    row.labelIdsJson = encodeLabelIds(summary.labelIds);
    ChatListTable<Summary>::writeOwn(row, summary);
    return row;
}

template <typename Summary>
[[nodiscard]] Summary fromRow(const typename ChatListTable<Summary>::Row &row)
{
    Summary summary;
    summary.id = row.id;
    summary.lastMessagePreview = row.lastMessage;
    summary.lastMessageFromMe = row.lastMessageFromMe;
    summary.lastMessageOutgoingStatus = row.lastMessageOutgoingStatus;
    summary.unreadCount = row.unreadCount;
    summary.lastMessageAt = row.updatedAt;
    summary.isPinned = row.isPinned;
    summary.isMuted = row.isMuted;
    summary.labelIds = decodeLabelIds(row.labelIdsJson);
    ChatListTable<Summary>::readOwn(summary, row);
    return summary;
}

// Calls `visit` with a value of the ChatListTable of the chat's kind: the one place a kind picks
// its table.
template <typename Visit>
decltype(auto) forKind(ChatRef::Kind kind, Visit &&visit)
{
    if (kind == ChatRef::Kind::Group)
        return visit(ChatListTable<GroupSummary>{});
    return visit(ChatListTable<ConversationSummary>{});
}

} // namespace ChatListRows

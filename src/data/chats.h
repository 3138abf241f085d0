#pragma once

#include "core/models/conversation_summary.h"
#include "core/models/group_summary.h"
#include "core/models/message.h"
#include "data/chat_change.h"

#include <QDateTime>
#include <QHash>

#include <optional>
#include <variant>

// One chat as the session knows it: the list record (summary, preview, unread, pinned, muted,
// archived, labels) and what only this device knows (the last message itself, the manual
// unread mark, the draft, who is typing or recording).
struct ChatEntry {
    enum class Activity { Typing, Recording };
    // One member's activity and when it lapses unless renewed.
    struct MemberActivity {
        Activity activity = Activity::Typing;
        QDateTime expiresAt;
    };

    ChatRef ref;
    std::variant<ConversationSummary, GroupSummary> summary;
    std::optional<Message> lastMessage;
    bool manualUnread = false;
    QString draft;
    QHash<qint64, MemberActivity> activity;

    [[nodiscard]] const ConversationSummary *conversation() const { return std::get_if<ConversationSummary>(&summary); }
    [[nodiscard]] const GroupSummary *group() const { return std::get_if<GroupSummary>(&summary); }
    [[nodiscard]] qint64 unread() const;
    [[nodiscard]] bool pinned() const;
    [[nodiscard]] bool muted() const;
    [[nodiscard]] bool archived() const;
    [[nodiscard]] QList<qint64> labels() const;
    [[nodiscard]] std::optional<QDateTime> lastMessageAt() const;
    [[nodiscard]] std::optional<QString> lastMessageOutgoingStatus() const;

    // The row's last message: its preview, time, sender and tick.
    void setLastMessage(const QString &preview, const QDateTime &at, bool fromMe, std::optional<QString> outgoingStatus);
    void setOutgoingStatus(std::optional<QString> status);
    void setUnread(qint64 count);
    // True while a member's activity of that kind runs (it is dropped when it lapses).
    [[nodiscard]] bool hasActivity(Activity kind) const;
};

// Every chat of the signed-in account, one entry per ChatRef.
class Chats {
public:
    [[nodiscard]] const ChatEntry *find(ChatRef chat) const;
    [[nodiscard]] ChatEntry *find(ChatRef chat);
    // The entry, made from `summary` when the chat is new; `added` tells which.
    ChatEntry &upsert(ChatRef chat, const std::variant<ConversationSummary, GroupSummary> &summary, bool *added = nullptr);
    // The summaries of one kind, in no particular order.
    [[nodiscard]] QList<ConversationSummary> conversations() const;
    [[nodiscard]] QList<GroupSummary> groups() const;
    [[nodiscard]] qsizetype size() const { return _entries.size(); }

private:
    QHash<quint64, ChatEntry> _entries;
};

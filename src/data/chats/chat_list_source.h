#pragma once

#include "core/models/conversation_summary.h"
#include "core/models/group_summary.h"
#include "core/providers/state_cell.h"

#include <QObject>
#include <QSet>

#include <optional>

// Who is typing or recording a voice note in which chat right now.
struct ChatActivity {
    QSet<qint64> typingConversations;
    QSet<qint64> recordingConversations;
    QSet<qint64> typingGroups;
    QSet<qint64> recordingGroups;
    friend bool operator==(const ChatActivity &, const ChatActivity &) = default;
};

// The lists the chat-list sidebar shows, each loading, holding a list (also while it reloads) or
// failed, and the ids of the conversations hidden behind the secret code (none until they are
// known). changed() fires after any of them moved as a whole; a change of one chat (a pushed
// message, a receipt, a read mark, typing) fires conversationChanged or groupChanged instead,
// with the lists already holding it in its place, so that views touch that chat's row alone. Refreshes are silent: the rows stay while the
// lists reload. UI thread only.
class ChatListSource : public QObject {
    Q_OBJECT
public:
    using Conversations = AsyncValue<QList<ConversationSummary>>;
    using Groups = AsyncValue<QList<GroupSummary>>;

    [[nodiscard]] virtual const Conversations &conversations() const = 0;
    [[nodiscard]] virtual const Conversations &archivedConversations() const = 0;
    [[nodiscard]] virtual const Groups &groups() const = 0;
    [[nodiscard]] virtual std::optional<QSet<qint64>> hiddenConversationIds() const = 0;

    virtual void refreshConversations() = 0;
    virtual void refreshGroups() = 0;
    // Fetches the archived list again.
    virtual void reloadArchived() = 0;
    // One chat as the service has it now, for a chat the lists may not hold; none when the
    // service knows none. Throws when it cannot be asked.
    [[nodiscard]] virtual QCoro::Task<std::optional<ConversationSummary>> fetchConversation(qint64 id) = 0;
    [[nodiscard]] virtual QCoro::Task<std::optional<GroupSummary>> fetchGroup(qint64 id) = 0;
    // Marks one chat read on the service; throws "Failed to mark as read: <cause>".
    [[nodiscard]] virtual QCoro::Task<> markRead(bool isGroup, qint64 id) = 0;
    // Follows typing and recording in exactly these chats, releasing the ones followed before and
    // not listed now (a chat already followed costs a lookup); activity() then tells, and
    // changed() fires when it moves.
    virtual void followActivity(const QList<qint64> &conversationIds, const QList<qint64> &groupIds)
    {
        Q_UNUSED(conversationIds);
        Q_UNUSED(groupIds);
    }
    [[nodiscard]] virtual ChatActivity activity() const { return {}; }
    // The user left the group: views showing it close, and the groups list is fetched again
    // without it.
    void leftGroup(qint64 groupId)
    {
        Q_EMIT groupLeft(groupId);
        refreshGroups();
    }

Q_SIGNALS:
    void changed();
    // The chat's record as it stands now (an archived conversation has left the list).
    void conversationChanged(const ConversationSummary &conversation);
    void groupChanged(const GroupSummary &group);
    void groupLeft(qint64 groupId);
};

extern const Provider<ChatListSource> chatListSourceProvider;

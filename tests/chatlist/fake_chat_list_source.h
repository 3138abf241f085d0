/*
 * Stands in for the chat list source with plain public fields that a test fills and reads. The
 * getters return those fields, the refresh calls only count, and the fetches answer from two hash
 * tables. Assigning a field tells nobody, so a test follows it with announce(), or uses setLists()
 * or changeConversation(), which emit the signals themselves.
 */
#pragma once

#include "data/chats/chat_list_order.h"
#include "data/chats/chat_list_source.h"

#include <QCoroTimer>

// Lists a test sets by hand; counts refreshes and records read marks.
class FakeChatListSource final : public ChatListSource {
    Q_OBJECT
public:
    // Starts with an empty list rather than none. changeConversation() dereferences data, so it
    // needs a list to be present.
    Conversations conversationState{false, QList<ConversationSummary>{}, std::nullopt};
    Conversations archivedState{false, QList<ConversationSummary>{}, std::nullopt};
    Groups groupState{false, QList<GroupSummary>{}, std::nullopt};
    std::optional<QSet<qint64>> hidden = QSet<qint64>();
    int conversationRefreshes = 0;
    int groupRefreshes = 0;
    int archivedReloads = 0;
    QList<QPair<bool, qint64>> readMarks;
    // The chats whose typing and recording the screen follows now.
    QSet<qint64> followedConversations;
    QSet<qint64> followedGroups;
    // Compared by id alone, so a conversation and a group with this id both fail.
    std::optional<qint64> failReadOf;

    const Conversations &conversations() const override { return conversationState; }
    const Conversations &archivedConversations() const override { return archivedState; }
    const Groups &groups() const override { return groupState; }
    std::optional<QSet<qint64>> hiddenConversationIds() const override { return hidden; }
    void refreshConversations() override { ++conversationRefreshes; }
    void refreshGroups() override { ++groupRefreshes; }
    void reloadArchived() override { ++archivedReloads; }
    QHash<qint64, ConversationSummary> serviceConversations;
    QHash<qint64, GroupSummary> serviceGroups;
    bool offline = false;
    QCoro::Task<std::optional<ConversationSummary>> fetchConversation(qint64 id) override
    {
        // Inside a coroutine the exception is kept in the task and reaches the caller when it
        // awaits, not at the call. An unknown id is no error and gives std::nullopt.
        if (offline)
            throw CorvessaException(QStringLiteral("offline"));
        co_return serviceConversations.contains(id) ? std::optional(serviceConversations.value(id)) : std::nullopt;
    }
    QCoro::Task<std::optional<GroupSummary>> fetchGroup(qint64 id) override
    {
        if (offline)
            throw CorvessaException(QStringLiteral("offline"));
        co_return serviceGroups.contains(id) ? std::optional(serviceGroups.value(id)) : std::nullopt;
    }
    QCoro::Task<> markRead(bool isGroup, qint64 id) override
    {
        // Thrown before the append, so readMarks holds only the marks that succeeded, in call
        // order.
        if (failReadOf == id)
            throw CorvessaException(QStringLiteral("Failed to mark as read: offline"));
        readMarks.append({isGroup, id});
        co_return;
    }

    void followActivity(const QList<qint64> &conversationIds, const QList<qint64> &groupIds) override
    {
        // Each call replaces the sets of the one before, so they show what is followed now and not
        // what ever was.
        followedConversations = QSet<qint64>(conversationIds.cbegin(), conversationIds.cend());
        followedGroups = QSet<qint64>(groupIds.cbegin(), groupIds.cend());
    }

    void setLists(QList<ConversationSummary> conversations, QList<GroupSummary> groups)
    {
        // Both lists are in place before the single signal, so a listener never sees a new one
        // beside an old one.
        conversationState = {false, std::move(conversations), std::nullopt};
        groupState = {false, std::move(groups), std::nullopt};
        Q_EMIT changed();
    }
    void announce() { Q_EMIT changed(); }
    // One conversation changed, as the program's source tells it: put in its place, then named.
    void changeConversation(const ConversationSummary &conversation)
    {
        // The list is updated before the signal, so a listener that reads conversations() finds
        // the new state. An archived conversation passes false here.
        placeInChatList(*conversationState.data, conversation, !conversation.archivedAt.has_value());
        Q_EMIT conversationChanged(conversation);
    }
};

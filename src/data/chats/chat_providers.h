#pragma once

#include "core/models/conversation_summary.h"
#include "core/models/group_summary.h"
#include "core/providers/state_cell.h"

#include <QList>

// A chat list that loads once and afterwards re-fetches silently when asked: the list on screen
// stays until a newer one has arrived. It reloads (keeping the list meanwhile) when the repository
// is replaced or the network comes or goes (the composition's `load` watches both). An answer
// overtaken by a newer load is dropped, so the list never goes back to older data. Pushed
// messages never re-fetch it: the chat session keeps the rows up to date.
template <typename Row>
class OptimizedChatListNotifier : public FutureCell<QList<Row>> {
public:
    using Load = typename FutureCell<QList<Row>>::Loader;
    explicit OptimizedChatListNotifier(Load load);

    // Loads the list again when it has a value; a failure keeps the rows beside the error. A first
    // load still running makes this do nothing; one that failed is started again.
    [[nodiscard]] QCoro::Task<> refreshSilently();
};

// The sidebar's conversation list.
class OptimizedConversationsNotifier : public OptimizedChatListNotifier<ConversationSummary> {
public:
    explicit OptimizedConversationsNotifier(Load load) : OptimizedChatListNotifier(std::move(load)) {}
};

// The sidebar's group and channel list.
class OptimizedGroupsNotifier : public OptimizedChatListNotifier<GroupSummary> {
public:
    explicit OptimizedGroupsNotifier(Load load) : OptimizedChatListNotifier(std::move(load)) {}
};

extern const Provider<OptimizedConversationsNotifier> optimizedConversationsProvider;
extern const Provider<OptimizedGroupsNotifier> optimizedGroupsProvider;
// Each loads through the current repository and reloads when it is replaced or invalidated.
extern const Provider<FutureCell<QList<ConversationSummary>>> optimizedArchivedConversationsProvider;
extern const Provider<FutureCell<QList<ConversationSummary>>> conversationsProvider;
extern const Provider<FutureCell<QList<GroupSummary>>> groupsProvider;
extern const Provider<FutureCell<QList<ConversationSummary>>> archivedConversationsProvider;

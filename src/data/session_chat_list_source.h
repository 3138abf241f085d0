#pragma once

#include "core/providers/state_cell.h"
#include "data/chats/chat_list_source.h"
#include "utils/storage_url.h"

#include <QObject>

#include <functional>
#include <memory>

class ApiService;
class ChatSession;
class OptimizedConversationsNotifier;
class OptimizedGroupsNotifier;

// A cell the composition may replace (the network or the account changed): the current one, and
// a way to hear it that survives a replacement.
template <typename Cell>
struct WatchedCell {
    std::function<Cell &()> current;
    // Runs `onChange` after every change of the cell and after each replacement, until `context`
    // dies.
    std::function<void(QObject *context, std::function<void()> onChange)> watch;
};

// What the sidebar lists are made of. The API client must outlive the lists.
struct SessionChatListSources {
    ApiService &api;
    StorageUrlResolver urls;
    WatchedCell<OptimizedConversationsNotifier> conversations;
    WatchedCell<OptimizedGroupsNotifier> groups;
    WatchedCell<FutureCell<QList<ConversationSummary>>> archived;
    // The locked chats, which follow the signed-in user.
    WatchedCell<FutureCell<QList<qint64>>> hidden;
    // The signed-in account's session, made when it is first asked for.
    std::function<ChatSession &()> session;
    // Runs `onEnd` whenever the session ends with its account, until `context` dies.
    std::function<void(QObject *context, std::function<void()> onEnd)> onSessionEnd;
    // Follows typing and recording in exactly these chats.
    std::function<void(const QList<qint64> &conversationIds, const QList<qint64> &groupIds)> followActivity;
};

// The chat session's chats as the sidebar lists them (pinned first, newest first; archived
// conversations apart), fed with the fetched list pages and kept in order one chat at a time; the
// archived list, single chats and read marks go straight to the service. A list shows loading or
// failed until its first page came.
[[nodiscard]] std::unique_ptr<ChatListSource> makeSessionChatListSource(SessionChatListSources sources);

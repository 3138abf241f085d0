#include "features/chats/conversation_clearing.h"

#include "core/async/exceptions.h"
#include "core/database/local_storage_service.h"
#include "core/logging/log_categories.h"
#include "data/chats/chat_feed.h"
#include "data/chats/chat_repository.h"

QCoro::Task<> clearConversationEverywhere(ChatRepository &repository, LocalStorageService &storage, ChatFeed &feed, qint64 conversationId)
{
    co_await repository.clearConversation(conversationId);
    try {
        co_await storage.forgetChatHistory(ChatRef::conversation(conversationId));
    } catch (...) {
        // The service holds the truth; the next load merges it over what is left here.
        qCDebug(lcChats).noquote() << QStringLiteral("clear chat: forget cache: ") + describeException(std::current_exception());
    }
    Q_EMIT feed.cleared(ChatRef::conversation(conversationId));
}

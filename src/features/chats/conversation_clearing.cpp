#include "features/chats/conversation_clearing.h"

#include "core/async/exceptions.h"
#include "core/database/database_providers.h"
#include "core/database/local_storage_service.h"
#include "core/logging/log_categories.h"
#include "data/chats/chat_feed.h"
#include "data/chats/chat_repository.h"

QCoro::Task<> clearConversationEverywhere(ProviderContainer &container, qint64 conversationId)
{
    co_await container.read(chatRepositoryProvider).clearConversation(conversationId);
    try {
        co_await container.read(localStorageServiceProvider).forgetChatHistory(ChatRef::conversation(conversationId));
    } catch (...) {
        // The service holds the truth; the next load merges it over what is left here.
        qCDebug(lcChats).noquote() << QStringLiteral("clear chat: forget cache: ") + describeException(std::current_exception());
    }
    Q_EMIT container.read(chatFeedProvider).cleared(ChatRef::conversation(conversationId));
}

#include "features/archive/archived_conversations_provider.h"

#include "data/chats/chat_repository.h"

const Provider<FutureCell<QList<ConversationSummary>>> archivedPageConversationsProvider("archivedPageConversationsProvider", [](ProviderContainer &c) {
    ChatRepository *repository = &c.read(chatRepositoryProvider);
    return std::make_unique<FutureCell<QList<ConversationSummary>>>([repository] { return repository->getArchivedConversations(); });
});

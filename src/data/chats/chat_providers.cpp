#include "data/chats/chat_providers.h"

#include "core/connectivity/connectivity_notifier.h"
#include "data/chats/chat_repository.h"

namespace {

// A list loads again when the network comes or goes: online it asks the service, offline it
// shows the cache.
template <typename Row>
QCoro::Task<QList<Row>> loadWatchingConnectivity(ProviderContainer &c, QCoro::Task<QList<Row>> (ChatRepository::*load)())
{
    c.watch(connectivityProvider);
    return (c.watch(chatRepositoryProvider).*load)();
}

} // namespace

template <typename Row>
OptimizedChatListNotifier<Row>::OptimizedChatListNotifier(ProviderContainer &container, Load load)
    : FutureCell<QList<Row>>([&container, load] { return loadWatchingConnectivity(container, load); })
{
}

template <typename Row>
QCoro::Task<> OptimizedChatListNotifier<Row>::refreshSilently()
{
    const AsyncValue<QList<Row>> &value = this->value();
    if (value.hasValue()) {
        co_await this->reloadSilently();
    } else if (!value.isLoading() || !this->isLoadRunning()) {
        // A first load that failed (signed out, offline), or that the account changed under
        // (a refused session), has nothing on screen to keep.
        this->refresh();
    }
}

template class OptimizedChatListNotifier<ConversationSummary>;
template class OptimizedChatListNotifier<GroupSummary>;

OptimizedConversationsNotifier::OptimizedConversationsNotifier(ProviderContainer &container)
    : OptimizedChatListNotifier(container, &ChatRepository::getConversations)
{
}

OptimizedGroupsNotifier::OptimizedGroupsNotifier(ProviderContainer &container)
    : OptimizedChatListNotifier(container, &ChatRepository::getGroups)
{
}

namespace {

template <typename Row>
Provider<FutureCell<QList<Row>>> repositoryListProvider(const char *name, QCoro::Task<QList<Row>> (ChatRepository::*load)())
{
    return futureProvider<QList<Row>>(name, [load](ProviderContainer &c) { return loadWatchingConnectivity(c, load); });
}

} // namespace

const Provider<OptimizedConversationsNotifier> optimizedConversationsProvider("optimizedConversationsProvider", [](ProviderContainer &c) {
    return std::make_unique<OptimizedConversationsNotifier>(c);
});
const Provider<OptimizedGroupsNotifier> optimizedGroupsProvider("optimizedGroupsProvider", [](ProviderContainer &c) {
    return std::make_unique<OptimizedGroupsNotifier>(c);
});
const Provider<FutureCell<QList<ConversationSummary>>> optimizedArchivedConversationsProvider =
    repositoryListProvider<ConversationSummary>("optimizedArchivedConversationsProvider", &ChatRepository::getArchivedConversations);
const Provider<FutureCell<QList<ConversationSummary>>> conversationsProvider =
    repositoryListProvider<ConversationSummary>("conversationsProvider", &ChatRepository::getConversations);
const Provider<FutureCell<QList<GroupSummary>>> groupsProvider = repositoryListProvider<GroupSummary>("groupsProvider", &ChatRepository::getGroups);
const Provider<FutureCell<QList<ConversationSummary>>> archivedConversationsProvider =
    repositoryListProvider<ConversationSummary>("archivedConversationsProvider", &ChatRepository::getArchivedConversations);

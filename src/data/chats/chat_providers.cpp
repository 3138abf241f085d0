#include "data/chats/chat_providers.h"

template <typename Row>
OptimizedChatListNotifier<Row>::OptimizedChatListNotifier(Load load) : FutureCell<QList<Row>>(std::move(load))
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

#include "features/multi_account/account_switch.h"

#include "core/async/exceptions.h"
#include "core/logging/log_categories.h"
#include "core/providers/provider_container.h"
#include "core/session/current_user_provider.h"
#include "features/auth/auth_notifier.h"
#include "data/chats/hidden/hidden_chat_service.h"
#include "features/multi_account/account_repository.h"

#include <QDebug>

QCoro::Task<> switchSignedInAccount(ProviderContainer &container, qint64 accountId)
{
    ProviderContainer &c = container;
    // The signed-in account closes before the other one's token is stored, so nothing of it
    // (an outbox flush, a channel) goes out signed by the other account.
    co_await c.read(authProvider).switchAccount([&c, accountId] { return c.read(accountRepositoryProvider).switchAccount(accountId); });
    // The chat repository stays: the outbox holds on to it, and what it keeps per account is
    // closed by the sign-in state's account change.
    for (const ProviderBase *stale : {static_cast<const ProviderBase *>(&currentUserProvider), static_cast<const ProviderBase *>(&accountsProvider),
                                      static_cast<const ProviderBase *>(&hiddenConversationIdsProvider)})
        c.invalidate(*stale);
    c.read(hiddenChatServiceProvider).notifyListeners();
}

void forgetRemovedAccount(ProviderContainer &container, qint64 accountId)
{
    try {
        container.read(hiddenChatServiceProvider).clearScopedDataForAccount(accountId);
        container.invalidate(hiddenConversationIdsProvider);
    } catch (...) {
        qCDebug(lcAuth).noquote() << QStringLiteral("⚠️ Hidden chat cleanup on account remove: ") + describeException(std::current_exception());
    }
}

#pragma once

#include "core/models/conversation_summary.h"
#include "core/providers/provider_container.h"

#include <QCoroTask>

class ApiService;

// The conversation list the vault picks the locked chats from: GET "/conversations", rows in the
// service's order (a row it cannot read fails the load).
class HiddenChatVaultSource {
public:
    HiddenChatVaultSource(ApiService &api, StorageUrlResolver urls) : _api(api), _urls(urls) {}
    virtual ~HiddenChatVaultSource() = default;

    [[nodiscard]] virtual QCoro::Task<QList<ConversationSummary>> conversations();
    // The conversations of `all` whose id is in `hiddenIds`, in the order of `all`.
    [[nodiscard]] static QList<ConversationSummary> lockedOnly(const QList<ConversationSummary> &all, const QList<qint64> &hiddenIds);

private:
    ApiService &_api;
    StorageUrlResolver _urls;
};

extern const Provider<HiddenChatVaultSource> hiddenChatVaultSourceProvider;

#include "shell/group_chat_deps.h"

#include "core/api/api_service.h"
#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/providers/core_providers.h"
#include "data/chats/chat_providers.h"
#include "data/chats/chat_repository.h"
#include "data/groups/group_info_provider.h"
#include "features/chats/ui/chat_view/chat_view_deps.h"
#include "features/groups/group_chat_layer.h"

void fillChatViewGroupLayer(ChatViewDeps &deps, ProviderContainer &c)
{
    deps.makeGroupLayer = [&c, repository = deps.repository](const ChatKindLayerInputs &inputs) -> ChatKindLayer * {
        GroupChatLayerDeps layerDeps;
        layerDeps.info = &c.read(groupInfoProvider);
        layerDeps.followChannel = [&c](qint64 groupId) -> QCoro::Task<> { co_await c.read(apiServiceProvider).followChannel(groupId); };
        layerDeps.muteGroup = [repository](qint64 groupId) -> QCoro::Task<> {
            ChatRepository *repo = repository ? repository() : nullptr;
            if (!repo)
                throw CorvessaException(QStringLiteral("nobody is signed in"));
            co_await repo->muteGroup(groupId);
        };
        layerDeps.refreshGroupList = [&c] {
            launchGuarded(c.read(optimizedGroupsProvider).refreshSilently(), QStringLiteral("group: refresh groups list"));
        };
        return new GroupChatLayer(std::move(layerDeps), inputs);
    };
}

#include "shell/group_chat_deps.h"

#include "app/composition/group_admin_screens.h"
#include "core/api/api_service.h"
#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/providers/core_providers.h"
#include "data/chats/chat_providers.h"
#include "data/chats/chat_repository.h"
#include "data/groups/group_info_provider.h"
#include "features/chats/ui/chat_view/chat_view_deps.h"
#include "features/contacts/contact_display_service.h"
#include "features/groups/group_chat_layer.h"
#include "features/groups/ui/add_participant_screen.h"
#include "features/groups/ui/edit_group_screen.h"
#include "widgets/constrained_slide_right_route.h"

void fillChatViewGroupLayer(ChatViewDeps &deps, ProviderContainer &c)
{
    deps.makeGroupLayer = [&c, repository = deps.repository](const ChatKindLayerInputs &inputs) -> ChatKindLayer * {
        GroupChatLayerDeps layerDeps;
        const auto signedIn = [repository]() -> ChatRepository & {
            ChatRepository *repo = repository ? repository() : nullptr;
            if (!repo)
                throw CorvessaException(QStringLiteral("nobody is signed in"));
            return *repo;
        };
        layerDeps.info = &c.read(groupInfoProvider);
        layerDeps.followChannel = [&c](qint64 groupId) -> QCoro::Task<> { co_await c.read(apiServiceProvider).followChannel(groupId); };
        layerDeps.muteGroup = [signedIn](qint64 groupId) -> QCoro::Task<> { co_await signedIn().muteGroup(groupId); };
        layerDeps.refreshGroupList = [&c] {
            launchGuarded(c.read(optimizedGroupsProvider).refreshSilently(), QStringLiteral("group: refresh groups list"));
        };
        layerDeps.infoActions.setMessageLock = [&c](qint64 groupId, bool enabled) -> QCoro::Task<> {
            co_await c.read(apiServiceProvider).toggleGroupMessageLock(groupId, enabled);
        };
        layerDeps.infoActions.changeMember = [signedIn](qint64 groupId, qint64 userId, QString action) -> QCoro::Task<> {
            ChatRepository &repo = signedIn();
            if (action == u"promote")
                co_await repo.promoteGroupAdmin(groupId, userId);
            else if (action == u"demote")
                co_await repo.demoteGroupAdmin(groupId, userId);
            else
                co_await repo.removeGroupMember(groupId, userId);
        };
        layerDeps.infoActions.leave = [signedIn](qint64 groupId) -> QCoro::Task<> { co_await signedIn().leaveGroup(groupId); };
        layerDeps.infoActions.afterLeaving = [&c](qint64) {
            launchGuarded(c.read(optimizedGroupsProvider).refreshSilently(), QStringLiteral("group: refresh groups list after leaving"));
        };
        layerDeps.infoActions.openEdit = [&c](QWidget *context, qint64 groupId) {
            auto *page = new EditGroupScreen(groupAdminDeps(c), groupId);
            ConstrainedSlideRightRoute *route = ConstrainedSlideRightRoute::push(context, page);
            QObject::connect(page, &EditGroupScreen::closeRequested, route, &ConstrainedSlideRightRoute::pop);
        };
        layerDeps.infoActions.openAddParticipant = [&c](QWidget *context, qint64 groupId, const QList<qint64> &memberIds) {
            auto *page = new AddParticipantScreen(groupAdminDeps(c), groupId, memberIds);
            ConstrainedSlideRightRoute *route = ConstrainedSlideRightRoute::push(context, page);
            QObject::connect(page, &AddParticipantScreen::closeRequested, route, [&c, route, groupId](bool added) {
                if (added)
                    c.read(groupInfoProvider).refresh(groupId);
                route->pop();
            });
        };
        layerDeps.infoActions.displayName = [&c](const QString &fallback, qint64 userId, const std::optional<QString> &phone) {
            return c.read(contactDisplayServiceProvider).resolve(fallback, userId, phone);
        };
        return new GroupChatLayer(std::move(layerDeps), inputs);
    };
}

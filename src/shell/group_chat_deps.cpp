/*
 * Fills the group half of the chat view's dependencies: a factory that builds a GroupChatLayer for
 * a group or channel, and a function that composes a poll. Each run of the factory makes a fresh
 * set of callbacks, which mostly look their services up in the container when they are called, not
 * when they are made. Calls on the chat repository go through one helper that throws if there is
 * no repository. The callbacks hold the container by reference, so it must outlive the filled deps
 * and the layers built from them.
 */
#include "shell/group_chat_deps.h"

#include "app/composition/group_admin_screens.h"
#include "app/composition/search_screens.h"
#include "core/api/api_service.h"
#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/config/env_config.h"
#include "core/providers/core_providers.h"
#include "data/chats/chat_list_source.h"
#include "data/chats/chat_providers.h"
#include "data/chats/chat_repository.h"
#include "data/groups/group_info_provider.h"
#include "features/chats/ui/chat_view/chat_view_deps.h"
#include "features/contacts/contact_display_service.h"
#include "features/contacts/ui/contact_info_screens.h"
#include "features/groups/group_chat_layer.h"
#include "features/groups/ui/add_participant_screen.h"
#include "features/groups/ui/edit_group_screen.h"
#include "features/media_gallery/ui/media_gallery_screen.h"
#include "features/polls/ui/poll_composer_sheet.h"
#include "platform/files/url_opener.h"
#include "utils/corvessa_chat_link_parser.h"
#include "utils/external_share.h"
#include "utils/platform_file_providers.h"
#include "widgets/constrained_slide_right_route.h"
#include "widgets/desktop_theme.h"

namespace {

// The chat web host's origin when the deployment names one, else the service's own.
QString groupWebOrigin(ProviderContainer &c)
{
    // A configured host carries no scheme, so https is put before it. The fallback cuts path,
    // query and fragment off the service's base address: one ending in :8443/api/v1 keeps its
    // scheme, host and port 8443 and loses /api/v1.
    const CorvessaWebHosts hosts = CorvessaWebHosts::fromConfig(c.read(envConfigProvider));
    if (!hosts.chatWeb.isEmpty())
        return QStringLiteral("https://") + hosts.chatWeb;
    return QUrl(c.read(apiServiceProvider).baseUrl()).adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

} // namespace

// The repository function is copied out of `deps` here, so it must be set before this call;
// setting it later does not reach the layers. Only makeGroupLayer and composePoll are written.
void fillChatViewGroupLayer(ChatViewDeps &deps, ProviderContainer &c)
{
    deps.makeGroupLayer = [&c, repository = deps.repository](const ChatKindLayerInputs &inputs) -> ChatKindLayer * {
        GroupChatLayerDeps layerDeps;
        // Asks for the repository anew at each call, so a callback keeps no reference from an
        // earlier one. An unset function and a null answer end in the same exception, which the
        // coroutines below pass to whoever awaits them.
        const auto signedIn = [repository]() -> ChatRepository & {
            ChatRepository *repo = repository ? repository() : nullptr;
            if (!repo)
                throw CorvessaException(QStringLiteral("nobody is signed in"));
            return *repo;
        };
        layerDeps.info = &c.read(groupInfoProvider);
        layerDeps.followChannel = [&c](qint64 groupId) -> QCoro::Task<> { co_await c.read(apiServiceProvider).followChannel(groupId); };
        layerDeps.muteGroup = [signedIn](qint64 groupId) -> QCoro::Task<> { co_await signedIn().muteGroup(groupId); };
        // The callback returns nothing, so its caller can neither wait for the refresh nor see how
        // it ended.
        layerDeps.refreshGroupList = [&c] {
            launchGuarded(c.read(optimizedGroupsProvider).refreshSilently(), QStringLiteral("group: refresh groups list"));
        };
        layerDeps.infoActions.setMessageLock = [&c](qint64 groupId, bool enabled) -> QCoro::Task<> {
            co_await c.read(apiServiceProvider).toggleGroupMessageLock(groupId, enabled);
        };
        // Any action other than "promote" and "demote" removes the member, so a new action needs
        // its own branch before the last else. The repository is fetched before the first
        // suspension, because a lambda coroutine's captures live in the closure and not in its
        // frame.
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
        // What the group was stays nowhere: its information, its row and its open chat go.
        layerDeps.infoActions.afterLeaving = [&c](qint64 groupId) {
            c.read(groupInfoProvider).forget(groupId);
            c.read(chatListSourceProvider).leftGroup(groupId);
        };
        layerDeps.infoActions.openEdit = [&c](QWidget *context, qint64 groupId) {
            auto *page = new EditGroupScreen(groupAdminDeps(c), groupId);
            ConstrainedSlideRightRoute *route = ConstrainedSlideRightRoute::push(context, page);
            QObject::connect(page, &EditGroupScreen::closeRequested, route, &ConstrainedSlideRightRoute::pop);
        };
        layerDeps.infoActions.openAddParticipant = [&c](QWidget *context, qint64 groupId, const QList<qint64> &memberIds) {
            auto *page = new AddParticipantScreen(groupAdminDeps(c), groupId, memberIds);
            ConstrainedSlideRightRoute *route = ConstrainedSlideRightRoute::push(context, page);
            // The route is the connection's context object, so Qt drops the connection when the
            // route dies and the captured pointer is not used after that. The group's information
            // is refreshed only when members were added; closing without adding just pops the
            // page.
            QObject::connect(page, &AddParticipantScreen::closeRequested, route, [&c, route, groupId](bool added) {
                if (added)
                    c.read(groupInfoProvider).refresh(groupId);
                route->pop();
            });
        };
        layerDeps.infoActions.displayName = [&c](const QString &fallback, qint64 userId, const std::optional<QString> &phone) {
            return c.read(contactDisplayServiceProvider).resolve(fallback, userId, phone);
        };
        layerDeps.infoActions.openSearch = [&c](QWidget *context, qint64 groupId, const QString &name) {
            SearchInChatScreen::push(context, searchInChatDeps(c), ChatRef::group(groupId), name);
        };
        layerDeps.infoActions.openMedia = [&c](QWidget *context, qint64 groupId, const QString &name) {
            MediaGalleryScreen::push(context, c, std::nullopt, groupId, name);
        };
        // Hands on just the data part of the answer. If the awaited request throws, the exception
        // travels on through this task.
        layerDeps.infoActions.inviteInfo = [&c](qint64 groupId) -> QCoro::Task<QJsonValue> {
            co_return (co_await c.read(apiServiceProvider).getGroupInviteInfo(groupId)).data;
        };
        layerDeps.infoActions.generateInvite = [&c](qint64 groupId) -> QCoro::Task<QJsonValue> {
            co_return (co_await c.read(apiServiceProvider).generateGroupInvite(groupId)).data;
        };
        layerDeps.infoActions.shareInApp = [&c](QWidget *context, const QString &text) {
            // The small coroutine turns a Task of bool into a Task without a result by awaiting it
            // and dropping the answer. It takes the task as a parameter, which lives in the
            // coroutine frame; a capture would be gone once this temporary lambda is destroyed.
            launchGuarded([](QCoro::Task<bool> shared) -> QCoro::Task<> { (void)co_await std::move(shared); }(
                              ShareToChatsPage::push(context, new ShareGroupLinkScreen(shareToChatsDeps(c), text, DesktopTheme::isDark()))),
                          QStringLiteral("group: share invite link"));
        };
        layerDeps.infoActions.shareByMail = [&c](const QString &subject, const QString &body) {
            return shareMailWithSubject(c.read(urlOpenerProvider), subject, body);
        };
        // A plain string worked out once per layer, unlike the callbacks around it, so a layer
        // keeps the origin it was built with.
        layerDeps.infoActions.webOrigin = groupWebOrigin(c);
        layerDeps.memberPanel = [&c](const User &member, std::function<void()> back, bool dark) {
            ContactInfoScreenInputs page;
            page.user = member;
            page.embedded = true;
            page.onClose = std::move(back);
            return c.read(contactInfoScreensProvider).contactInfoScreen(page, dark);
        };
        // The deps are moved away here, so every field must be set above this line. The callbacks
        // own their copies of the repository helper and stay usable after the factory has
        // returned.
        return new GroupChatLayer(std::move(layerDeps), inputs);
    };
    // A sheet that ends without a poll gives nullopt, which the caller can tell from a poll. The
    // explicit optional gives both branches of the conditional a common type.
    deps.composePoll = [](QWidget *view) -> QCoro::Task<std::optional<QJsonObject>> {
        const std::optional<PollComposerResult> poll = co_await PollComposerSheet::show(view);
        co_return poll ? std::optional<QJsonObject>(poll->toJson()) : std::nullopt;
    };
}

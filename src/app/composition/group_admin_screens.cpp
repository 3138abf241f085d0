// The group administration screens, composed from the services they use.
#include "app/composition/group_admin_screens.h"

#include "app/router/app_routes.h"
#include "core/async/clock.h"
#include "core/async/launch.h"
#include "data/chat_session.h"
#include "data/chats/chat_list_source.h"
#include "data/chats/chat_repository.h"
#include "data/groups/group_info_provider.h"
#include "data/navigation/group_navigation.h"
#include "features/chats/ui/chat_creation_modals.h"
#include "features/chats/ui/chat_view/media_send_preview.h"
#include "features/groups/ui/create_group_screen.h"

namespace {

// Lets chat screens open the group creation dialog through an interface, without depending on the
// groups feature.
class GroupCreationModals final : public ChatCreationModals {
public:
    explicit GroupCreationModals(ProviderContainer &c) : _c(c) {}

    void showCreateGroup(QWidget *context, const QString &groupType, const QList<qint64> &initialMemberIds) override
    {
        // showModal() yields a task with an optional result, while launchGuarded() is given a task
        // without one, so a small coroutine awaits the first and discards its value. It takes the
        // task as a parameter, which moves it into the coroutine's frame, and captures nothing; a
        // capture would dangle once the temporary lambda is gone.
        launchGuarded([](QCoro::Task<std::optional<bool>> shown) -> QCoro::Task<> { (void)co_await std::move(shown); }(
                          CreateGroupScreen::showModal(context, groupAdminDeps(_c), groupType, initialMemberIds)),
                      QStringLiteral("Create group modal"));
    }

private:
    ProviderContainer &_c;
};

} // namespace

GroupAdminDeps groupAdminDeps(ProviderContainer &c)
{
    return GroupAdminDeps{
        .chats = c.read(chatRepositoryProvider),
        .filePicker = c.read(filePickerProvider),
        .clock = c.read(clockProvider),
        .showCreatedGroup =
            [&c](const GroupSummary &group) {
                // The row shows at once; the quiet re-fetch then finds it in place by its id.
                c.read(chatSessionProvider).applyPage(QList<GroupSummary>{group});
                c.read(chatListSourceProvider).refreshGroups();
                // The group to open is set before the route changes, so it is already waiting when
                // the chats page is reached.
                c.read(pendingDesktopGroupOpenProvider).set(group);
                c.read(routerProvider).go(QStringLiteral("/chats"));
            },
        .info = &c.read(groupInfoProvider),
        .refreshGroupList = [&c] { c.read(chatListSourceProvider).refreshGroups(); },
    };
}

// The modals object keeps a reference to the container and builds the screen's collaborators anew
// at each opening.
const Provider<ChatCreationModals> chatCreationModalsProvider("chatCreationModalsProvider", [](ProviderContainer &c) -> std::unique_ptr<ChatCreationModals> {
    return std::make_unique<GroupCreationModals>(c);
});

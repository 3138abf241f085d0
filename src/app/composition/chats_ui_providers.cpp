// The chat screens' collaborators, composed once per container from the services they use.
#include "app/composition/contacts_share_directory.h"
#include "core/api/api_service.h"
#include "core/providers/core_providers.h"
#include "data/chats/chat_feed.h"
#include "data/chats/hidden/hidden_chat_service.h"
#include "features/chats/hidden/hidden_chat_vault_source.h"
#include "features/chats/hidden/ui/hidden_chat_setup_flow.h"
#include "features/chats/links/group_link_actions.h"
#include "features/chats/ui/chat_pane_views.h"
#include "features/chats/ui/chat_view/chat_view.h"
#include "features/contacts/contacts_repository.h"
#include "data/navigation/group_navigation.h"
#include "realtime/pusher_service.h"
#include "widgets/desktop_theme.h"

// Wires the chat UI to its container: how chat views are made, where a group link leads, which
// directory the share picker reads and what hidden-chat setup needs. The objects built here keep
// callbacks into the container or its cells, so they must not outlive it. Results leave through
// those callbacks: a group goes out as a pending deep link, a conversation through the selection
// notifier.
const Provider<ChatPaneViews> chatPaneViewsProvider("chatPaneViewsProvider", [](ProviderContainer &c) -> std::unique_ptr<ChatPaneViews> {
    // chatViewDepsProvider is read when a view is made, not when this factory is built, so a chat
    // that is never opened does not pull in those dependencies.
    return std::make_unique<LiveChatPaneViews>(LiveChatPaneViews::Deps{
        .chatView = [&c](const ChatViewInputs &inputs, QWidget *parent) { return new ChatView(c.read(chatViewDepsProvider), inputs, parent); },
    });
});

const Provider<GroupLinkActions> groupLinkActionsProvider("groupLinkActionsProvider", [](ProviderContainer &c) {
    // The cell is looked up once and captured by reference, so it has to live as long as the
    // GroupLinkActions that writes to it.
    StateCell<std::optional<GroupMessageTarget>> &deepLink = c.read(pendingDesktopGroupDeepLinkProvider);
    // The main window serves the deep link; message 0 opens the group without a jump.
    return std::make_unique<GroupLinkActions>(c.read(apiServiceProvider), [&deepLink](qint64 groupId) { deepLink.set(GroupMessageTarget{groupId, 0}); });
});

const Provider<ShareContactDirectory> shareContactDirectoryProvider("shareContactDirectoryProvider", [](ProviderContainer &c) -> std::unique_ptr<ShareContactDirectory> {
    return std::make_unique<ContactsShareDirectory>(c.read(contactsRepositoryProvider));
});

const Provider<HiddenChatSetupFlow> hiddenChatSetupFlowProvider("hiddenChatSetupFlowProvider", [](ProviderContainer &c) {
    // Taken out before the lambda so that the callback holds the notifier itself and needs no
    // container lookup when setup ends.
    SelectedConversationNotifier &selected = c.read(selectedConversationProvider);
    return std::make_unique<HiddenChatSetupFlow>(HiddenChatsDeps{
        .service = c.read(hiddenChatServiceProvider),
        .vaultSource = c.read(hiddenChatVaultSourceProvider),
        .theme = c.read(desktopThemeProvider),
        .openConversation = [&selected](qint64 conversationId) { selected.selectConversation(conversationId); },
    });
});

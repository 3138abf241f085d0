/*
 * Assembles the archived page's dependencies from the container, including a callback that builds
 * a conversation view on request.
 */
#include "shell/archived_conversations_deps.h"

#include "core/async/clock.h"
#include "core/media/image_loader.h"
#include "features/chats/archive/archived_conversations_provider.h"
#include "features/chats/ui/chat_pane_views.h"

ArchivedConversationsScreen::Deps archivedConversationsDeps(ProviderContainer &c)
{
    // The callback below captures this reference, so the provider's object must stay alive as long
    // as the page can open chats.
    ChatPaneViews &views = c.read(chatPaneViewsProvider);
    return {.clock = &c.read(clockProvider),
            .images = &c.read(imageLoaderProvider),
            .urls = c.read(storageUrlResolverProvider),
            .archived = &c.read(archivedPageConversationsProvider),
            .conversationView = [&views](const ConversationViewInputs &chat, bool dark, QWidget *parent) {
                return views.conversationView(chat, dark, parent);
            }};
}

/*
 * Fills the contacts screen's dependencies from the container, mostly as pointers to services read
 * at once.
 */
#include "shell/contacts_screen_deps.h"

#include "core/media/image_loader.h"
#include "core/providers/provider_container.h"
#include "data/chats/chat_list_source.h"
#include "data/chats/chat_repository.h"
#include "features/contacts/contacts_repository.h"
#include "utils/invitation.h"
#include "utils/platform_file_providers.h"

ContactsScreenDeps contactsScreenDeps(ProviderContainer &c)
{
    ContactsScreenDeps deps;
    deps.contacts = &c.read(contactsRepositoryProvider);
    deps.chats = &c.read(chatRepositoryProvider);
    deps.urlOpener = &c.read(urlOpenerProvider);
    deps.images = &c.read(imageLoaderProvider);
    deps.publicWebUrl = c.read(publicWebUrlProvider);
    // The list source is read only when a chat starts, so the refresh reaches the one in use at
    // that moment.
    deps.chatStarted = [&c] { c.read(chatListSourceProvider).refreshConversations(); };
    return deps;
}

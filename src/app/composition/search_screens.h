#pragma once

#include "features/chats/ui/search/search_in_chat_screen.h"
#include "features/search/ui/search_screen.h"
#include "features/search/ui/share_to_chats_page.h"

class ProviderContainer;

// The search page's collaborators, taken from `container`, which outlives the page. A hit's chat
// is selected in the chats section; the route then leaves for "/chats".
[[nodiscard]] SearchScreen::Deps searchScreenDeps(ProviderContainer &container);
// What the pages that send a text to chosen chats work with (a group's invite link, a post).
[[nodiscard]] ShareToChatsPage::Deps shareToChatsDeps(ProviderContainer &container);
// What the page that searches one chat's messages works with.
[[nodiscard]] SearchInChatDeps searchInChatDeps(ProviderContainer &container);

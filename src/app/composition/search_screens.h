#pragma once

#include "features/search/ui/search_screen.h"

class ProviderContainer;

// The search page's collaborators, taken from `container`, which outlives the page. A hit's chat
// is selected in the chats section; the route then leaves for "/chats".
[[nodiscard]] SearchScreen::Deps searchScreenDeps(ProviderContainer &container);

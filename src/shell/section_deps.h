#pragma once

#include "features/ai/ui/ai_chat_screen.h"
#include "features/mail/ui/mail_screen.h"

class ProviderContainer;

// The section panes' collaborators, taken from `container`, which outlives the panes.
[[nodiscard]] MailScreen::Deps mailScreenDeps(ProviderContainer &container);
[[nodiscard]] AiChatScreen::Deps aiChatScreenDeps(ProviderContainer &container);

#pragma once

#include "features/ai/ui/ai_chat_screen.h"
#include "features/birthdays/ui/birthday_hooks.h"
#include "features/mail/ui/mail_screen.h"

class ProviderContainer;

// The collaborators of the section panes and the main window's birthday side, taken from
// `container`, which outlives them.
[[nodiscard]] MailScreen::Deps mailScreenDeps(ProviderContainer &container);
[[nodiscard]] AiChatScreen::Deps aiChatScreenDeps(ProviderContainer &container);
[[nodiscard]] BirthdayHooks::Deps birthdayHooksDeps(ProviderContainer &container);

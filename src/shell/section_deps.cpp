/*
 * Builds the dependency structs of the mail page, the AI chat page and the birthday hooks. They
 * reach the rest of the app through the container: moving to a section or a chat means writing to
 * a shared provider or calling the navigator, not touching another widget. The callbacks keep a
 * reference to the container, which must outlive them.
 */
#include "shell/section_deps.h"

#include "core/config/env_config.h"
#include "core/feature_flags/feature_flag_service.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_watch.h"
#include "core/session/current_user_provider.h"
#include "features/birthdays/birthday_repository.h"
#include "features/birthdays/ui/birthday_surfaces.h"
#include "data/chats/chat_repository.h"
#include "data/chats/chat_send_road.h"
#include "features/chats/pending_composer_draft.h"
#include "features/chats/ui/chat_pane_views.h"
#include "features/mail/mail_address.h"
#include "features/notifications/notification_navigator.h"
#include "features/notifications/notification_providers.h"
#include "shell/cell_sources.h"

namespace {

// Looks the flag up at each call, so the answer is the current one and not the one from when the
// page was built.
std::function<bool(const QString &)> flagsOf(ProviderContainer &c)
{
    return [&c](const QString &flag) { return featureEnabled(c, flag); };
}

// The callback carries no arguments: it says that the flags changed, not which one or to what. A
// page has to ask the function from flagsOf again to learn the new value.
std::function<void(QObject *, std::function<void()>)> flagWatchOf(ProviderContainer &c)
{
    return [&c](QObject *context, std::function<void()> onChange) { watchProvider(c, featureFlagsProvider, context, std::move(onChange)); };
}

} // namespace

MailScreen::Deps mailScreenDeps(ProviderContainer &c)
{
    // The domain is read once, when the struct is built, while flags and navigation are looked up
    // at each use.
    return {.profile = cellSourceOf(c, currentUserProvider),
            .flagEnabled = flagsOf(c),
            .watchFlags = flagWatchOf(c),
            .domain = mailDomain(c.read(envConfigProvider)),
            // The notification navigator carries the router's own "go", installed by the composition.
            .go = [&c](const QString &location) { c.read(notificationNavigatorProvider).go(location); }};
}

AiChatScreen::Deps aiChatScreenDeps(ProviderContainer &c)
{
    return {.api = c.read(apiServiceProvider),
            .conversation = [&c](qint64 id) { return c.read(chatRepositoryProvider).getConversation(id); },
            .select = [&c](qint64 id) { c.read(selectedConversationProvider).selectConversation(id); },
            .chatView =
                [&c](const ConversationSummary &conversation, const QString &title, bool dark, QWidget *parent) {
                    // The title comes from the caller, while the picture and the peer both come
                    // from the conversation's other user.
                    ConversationViewInputs chat;
                    chat.conversationId = conversation.id;
                    chat.title = title;
                    chat.avatarUrl = conversation.otherUser.avatarUrl;
                    chat.peer = conversation.otherUser;
                    return c.read(chatPaneViewsProvider).conversationView(chat, dark, parent);
                },
            .flagEnabled = flagsOf(c),
            .watchFlags = flagWatchOf(c)};
}

BirthdayHooks::Deps birthdayHooksDeps(ProviderContainer &c)
{
    return {.repository = c.read(birthdayRepositoryProvider),
            .surfaces = c.read(birthdaySurfacesProvider),
            .api = c.read(apiServiceProvider),
            .showSection = [&c](const QString &section) { c.read(currentSectionProvider).setSection(section); },
            .sendSticker =
                [&c](qint64 conversationId, const QString &sticker) {
                    // The sticker travels as a media draft whose file list holds just that one
                    // entry.
                    c.read(chatSendRoadProvider).send(ChatRef::conversation(conversationId), MediaDraft{.files = {sticker}, .original = true});
                },
            .leaveDraft =
                [&c](qint64 conversationId, const QString &text) {
                    // Nothing is sent here. The text waits in the pending draft provider together
                    // with its conversation id, and opening that conversation is a separate
                    // callback, so leaving a draft does not by itself switch the chat.
                    DesktopPendingComposerDraft draft;
                    draft.conversationId = conversationId;
                    draft.text = text;
                    c.read(pendingDesktopComposerDraftProvider).set(draft);
                },
            .openConversation = [&c](qint64 conversationId) { c.read(selectedConversationProvider).selectConversation(conversationId); }};
}

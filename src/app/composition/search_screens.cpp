// The search feature's screens over the program's services: the search page and the forward
// picker behind the chat views' Forward.
#include "app/composition/search_screens.h"

#include "core/api/api_service.h"
#include "core/async/clock.h"
#include "core/connectivity/connectivity_notifier.h"
#include "core/providers/core_providers.h"
#include "core/session/current_user_provider.h"
#include "data/chat_session.h"
#include "data/chats/chat_repository.h"
#include "data/chats/hidden/hidden_chat_service.h"
#include "data/navigation/group_navigation.h"
#include "features/chats/hidden/ui/hidden_chat_setup_flow.h"
#include "features/chats/ui/message_actions/forward_target_picker.h"
#include "features/search/search_repository.h"
#include "features/search/ui/forward_message_screen.h"
#include "features/status/status_lists.h"
#include "features/status/status_repository.h"
#include "utils/search_history_manager.h"
#include "utils/storage_url.h"

namespace {

// The lists every picker offers, read from the account of the moment.
PickerChatLists::Sources pickerListsFrom(ProviderContainer &c)
{
    // Each source asks the container again when called, so a picker built earlier still goes
    // through the present repository and hidden-chat service.
    return {.conversations = [&c] { return c.read(chatRepositoryProvider).getConversations(); },
            .groups = [&c] { return c.read(chatRepositoryProvider).getGroups(); },
            .hiddenConversationIds = [&c] { return c.read(hiddenChatServiceProvider).hiddenConversationIds(); }};
}

// Gives a lookup, not a sender: the chat session is asked on each call, so a change of account is
// noticed. Callers must handle null.
std::function<ChatSender *()> senderFrom(ProviderContainer &c)
{
    return [&c]() -> ChatSender * {
        try {
            // The pointer refers to an object the session owns. Use it right after the lookup and
            // look it up again next time, since a kept pointer could outlive the session.
            return &c.read(chatSessionProvider).sender();
        } catch (...) {
            return nullptr; // signed out: nothing can be sent
        }
    };
}

// A forwarded text posted as the user's status; the user's own ring shows it at once.
QCoro::Task<> postTextStatus(ProviderContainer &c, QString text)
{
    // The text is a by-value parameter, so it lives in the coroutine until it is moved into the
    // request.
    co_await c.read(statusRepositoryProvider).createTextStatus(std::move(text));
    // Reached only when the post has succeeded; an exception from the await leaves the coroutine
    // first, and nothing is reloaded.
    c.read(myStatusProvider).refresh();
}

// Implements the chat views' forward action by opening the forward screen with freshly gathered
// collaborators.
class ForwardMessagePicker final : public ForwardTargetPicker {
public:
    explicit ForwardMessagePicker(ProviderContainer &container) : _container(container) {}

    QCoro::Task<> pickAndForward(QWidget *context, QList<Message> messages) override
    {
        // The lambdas below capture this reference and not the picker, so they stay valid as long
        // as the container does, even if the picker is gone.
        ProviderContainer &c = _container;
        ForwardMessageScreen::Deps deps{.clock = c.read(clockProvider),
                                        .lists = pickerListsFrom(c),
                                        .sender = senderFrom(c),
                                        .isOnline = [&c] { return c.read(connectivityProvider).isOnline(); },
                                        .createTextStatus = [&c](QString text) { return postTextStatus(c, std::move(text)); }};
        // This is an ordinary function that passes on the screen's task, not a coroutine. The
        // collaborators and messages are moved into the call, so nothing local has to survive
        // until the user has chosen.
        return ForwardMessageScreen::showModalForMessages(context, std::move(deps), std::move(messages));
    }

private:
    ProviderContainer &_container;
};

} // namespace

// Readers get the picker interface, which keeps the chat views free of the search feature's screen
// class.
const Provider<ForwardTargetPicker> forwardMessageScreenProvider("forwardMessageScreenProvider", [](ProviderContainer &c) -> std::unique_ptr<ForwardTargetPicker> {
    return std::make_unique<ForwardMessagePicker>(c);
});

// Uses the same chat lists and sender lookup as the forward picker, so both offer the same chats
// and treat a signed-out user alike.
ShareToChatsPage::Deps shareToChatsDeps(ProviderContainer &c)
{
    return {.clock = c.read(clockProvider), .lists = pickerListsFrom(c), .sender = senderFrom(c)};
}

// One search function covers both kinds of chat, so the search view does not need to know which
// endpoint is used.
SearchInChatDeps searchInChatDeps(ProviderContainer &c)
{
    // The user is looked at once, while the collaborators are gathered. If the profile has no
    // value at that moment, the id below is empty and stays so for this set of collaborators.
    const AsyncValue<UserProfile> &user = c.read(currentUserProvider).value();
    return {.clock = c.read(clockProvider),
            .search = [&c](ChatRef chat, QString query) -> QCoro::Task<QJsonValue> {
                // One awaited call per branch: GCC 12 frees a task picked by ?: inside co_await too early.
                ApiService &api = c.read(apiServiceProvider);
                ApiResponse response;
                // The kind decides the call, because the id alone does not: a reference to group 7
                // searches group 7, and a conversation reference with id 7 searches conversation
                // 7.
                if (chat.isGroup())
                    response = co_await api.searchInGroup(chat.id, std::move(query));
                else
                    response = co_await api.searchInConversation(chat.id, std::move(query));
                // Only the response's data is passed on, as raw JSON, so the caller has to
                // interpret it.
                co_return response.data;
            },
            .urls = c.read(storageUrlResolverProvider),
            .currentUserId = user.hasValue() ? std::optional<qint64>(user.data->id) : std::nullopt};
}

SearchScreen::Deps searchScreenDeps(ProviderContainer &c)
{
    // Clock, repository and history are passed directly, while the chat actions are functions that
    // read the container when used. Opening the search page therefore does not by itself create
    // the chat repository or the hidden-chat service.
    return {.clock = c.read(clockProvider),
            .repository = c.read(searchRepositoryProvider),
            .history = c.read(searchHistoryManagerProvider),
            .hiddenConversationIds = [&c] { return c.read(hiddenChatServiceProvider).hiddenConversationIds(); },
            .isHidden = [&c](qint64 id) { return c.read(hiddenChatServiceProvider).isHidden(id); },
            .openVault = [&c](QWidget *context) { return c.read(hiddenChatSetupFlowProvider).openVault(QPointer<QWidget>(context)); },
            .conversations = [&c] { return c.read(chatRepositoryProvider).getConversations(); },
            .startConversation = [&c](qint64 userId) { return c.read(chatRepositoryProvider).startConversation(userId); },
            .openConversation =
                [&c](qint64 id) {
                    // Search results open by changing shared state: first the section switches to
                    // chats, then the conversation is selected there.
                    c.read(currentSectionProvider).setSection(QStringLiteral("/chats"));
                    c.read(selectedConversationProvider).selectConversation(id);
                },
            .openGroup =
                [&c](qint64 id) {
                    // A group takes the same first step, but its id is then left in the
                    // pending-selection provider instead of going through the conversation
                    // selection, which keeps group ids and conversation ids apart.
                    c.read(currentSectionProvider).setSection(QStringLiteral("/chats"));
                    c.read(pendingDesktopGroupSelectProvider).set(id);
                }};
}

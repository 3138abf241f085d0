// The data layer's services as the program puts them together: each gets its collaborators from
// the container here, so the data layer itself never looks anything up.
#include "app/composition/data_providers.h"

#include "core/analytics/usage_actions.h"
#include "core/api/api_service.h"
#include "core/async/clock.h"
#include "core/async/launch.h"
#include "core/connectivity/connectivity_notifier.h"
#include "core/connectivity/realtime_link.h"
#include "core/database/database_providers.h"
#include "core/database/local_storage_service.h"
#include "core/prefs/preferences.h"
#include "core/providers/core_providers.h"
#include "core/providers/provider_watch.h"
#include "core/secure/secure_store.h"
#include "core/session/account_scope.h"
#include "core/session/current_user_provider.h"
#include "data/chat_session.h"
#include "data/chats/chat_activity_status.h"
#include "data/chats/chat_feed.h"
#include "data/chats/chat_providers.h"
#include "data/chats/chat_read_marks.h"
#include "data/chats/chat_repository.h"
#include "data/chats/chat_send_road.h"
#include "data/chats/hidden/hidden_chat_service.h"
#include "data/chats/inbox_realtime_sync.h"
#include "data/chats/message_sync_service.h"
#include "data/draft_post.h"
#include "data/groups/group_info_provider.h"
#include "data/session_chat_list_source.h"
#include "features/calls/incoming_call_handler.h"
#include "realtime/pusher_service.h"
#include "services/delivery_confirmation_service.h"
#include "services/shell_providers.h"
#include "services/taskbar_badge_service.h"
#include "services/video_compression_service.h"
#include "utils/storage_url.h"

namespace {

// Redraws the taskbar badge when the program has one (a test container may not).
std::function<void()> badgeUpdaterOf(ProviderContainer &c)
{
    // Existence is tested at each call and not when the hook is made, so a badge service created
    // later is still picked up. The update is launched and not awaited; the caller goes on at
    // once.
    return [&c] {
        if (c.exists(taskbarBadgeServiceProvider))
            launchGuarded(c.read(taskbarBadgeServiceProvider).updateBadge(), QStringLiteral("Badge update"));
    };
}

// Whether the user has that chat open now.
std::function<bool(ChatRef)> openChatTest(ProviderContainer &c)
{
    // The kind of chat picks the cell to compare with, since a group and a conversation may carry
    // the same number. With conversation 7 open, a ChatRef for group 7 is compared with the
    // selected group and does not match on the 7 alone.
    return [&c](ChatRef chat) {
        return chat.isGroup() ? c.read(selectedGroupIdProvider).value() == chat.id : c.read(selectedConversationProvider).value() == chat.id;
    };
}

// The signed-in user's id, once the profile has loaded.
QCoro::Task<qint64> signedInUserIdOf(ProviderContainer *c)
{
    co_return (co_await c->read(currentUserProvider).result()).id;
}

// The bundle the four activity notifiers share. The user id is a task-returning callback because
// the profile may not have loaded when a notifier is built; the other members are available at
// once.
ChatActivityDeps chatActivityDepsOf(ProviderContainer &c)
{
    return {.pusher = c.read(pusherServiceProvider),
            .clock = c.read(clockProvider),
            .scope = c.read(accountScopeProvider),
            .feed = c.read(chatFeedProvider),
            .currentUserId = [c = &c] { return signedInUserIdOf(c); }};
}

// One factory for the typing and recording notifiers. A Notifier type fits here if it can be
// constructed from ChatActivityDeps alone.
template <typename Notifier>
Provider<Notifier> chatActivityProvider(const char *name)
{
    return Provider<Notifier>(name, [](ProviderContainer &c) { return std::make_unique<Notifier>(chatActivityDepsOf(c)); });
}

// A list loads again when the network comes or goes (online it asks the service, offline it
// shows the cache) and when the repository is replaced.
template <typename Row>
QCoro::Task<QList<Row>> loadWatchingConnectivity(ProviderContainer &c, QCoro::Task<QList<Row>> (ChatRepository::*load)())
{
    // Called for its side effect: the returned notifier is ignored, but watching it ties the list
    // to connectivity. With read in its place, the list would not load again when the network
    // changes.
    c.watch(connectivityProvider);
    return (c.watch(chatRepositoryProvider).*load)();
}

// Makes a list provider from a repository method. The member pointer is captured by value, so the
// builder can call it again at every reload.
template <typename Row>
Provider<FutureCell<QList<Row>>> repositoryListProvider(const char *name, QCoro::Task<QList<Row>> (ChatRepository::*load)())
{
    return futureProvider<QList<Row>>(name, [load](ProviderContainer &c) { return loadWatchingConnectivity(c, load); });
}

// Wraps a provider as a pair of callbacks, so that the receiver can read and follow a cell without
// knowing the container. The provider is captured by reference and must therefore be one of the
// namespace-scope constants, not a temporary.
template <typename Cell>
WatchedCell<Cell> watchedCellOf(ProviderContainer &c, const Provider<Cell> &provider)
{
    // current goes through the container each time, so after an invalidation it gives the new cell
    // and not a stale reference.
    return {.current = [&c, &provider]() -> Cell & { return c.read(provider); },
            .watch = [&c, &provider](QObject *context, std::function<void()> onChange) { watchProvider(c, provider, context, std::move(onChange)); }};
}

} // namespace

void installSendingRoad(ProviderContainer &container)
{
    ProviderContainer *c = &container;
    // The session is looked up when a draft is sent, not at installation. After an account change
    // replaces the session, the same installed function sends through the new one.
    c->read(chatSendRoadProvider).install([c](ChatRef chat, const Draft &draft) { return c->read(chatSessionProvider).sender().send(chat, draft); });
}

// The sender's way to the service. post and find receive the same kind of key, the client uuid, so
// a draft can be looked up by the id it was posted under.
ChatSender::Road sendingRoadOf(ProviderContainer &container)
{
    ProviderContainer *c = &container;
    // The repository is fetched anew at each call because chatRepositoryProvider can be rebuilt; a
    // reference kept here could point to the replaced one. The draft and uuid arrive by value and
    // are moved on.
    return {.post = [c](ChatRef chat, Draft draft, QString clientUuid) { return DraftPost::post(c->read(chatRepositoryProvider), chat, std::move(draft), std::move(clientUuid)); },
            .isOnline = [c] { return c->read(connectivityProvider).isOnline(); },
            .find = [c](ChatRef chat, QString clientUuid) { return DraftPost::find(c->read(chatRepositoryProvider), chat, std::move(clientUuid)); }};
}

const Provider<OptimizedConversationsNotifier> optimizedConversationsProvider("optimizedConversationsProvider", [](ProviderContainer &c) {
    // The notifier gets a function and not a finished list, so it can repeat the load.
    // Connectivity and the repository are watched inside that function.
    return std::make_unique<OptimizedConversationsNotifier>([&c] { return loadWatchingConnectivity(c, &ChatRepository::getConversations); });
});
const Provider<OptimizedGroupsNotifier> optimizedGroupsProvider("optimizedGroupsProvider", [](ProviderContainer &c) {
    return std::make_unique<OptimizedGroupsNotifier>([&c] { return loadWatchingConnectivity(c, &ChatRepository::getGroups); });
});
const Provider<FutureCell<QList<ConversationSummary>>> optimizedArchivedConversationsProvider =
    repositoryListProvider<ConversationSummary>("optimizedArchivedConversationsProvider", &ChatRepository::getArchivedConversations);
// Uses the same repository method as optimizedConversationsProvider but keeps a cell of its own,
// so refreshing one does not refresh the other. The chat list source below reads the optimized
// cells.
const Provider<FutureCell<QList<ConversationSummary>>> conversationsProvider =
    repositoryListProvider<ConversationSummary>("conversationsProvider", &ChatRepository::getConversations);
const Provider<FutureCell<QList<GroupSummary>>> groupsProvider = repositoryListProvider<GroupSummary>("groupsProvider", &ChatRepository::getGroups);
const Provider<FutureCell<QList<ConversationSummary>>> archivedConversationsProvider =
    repositoryListProvider<ConversationSummary>("archivedConversationsProvider", &ChatRepository::getArchivedConversations);

// The two notifiers for direct chats follow conversation ids and the two group ones follow group
// ids; chatListSourceProvider passes them on through followActivity.
const Provider<TypingStatusNotifier> typingStatusProvider = chatActivityProvider<TypingStatusNotifier>("typingStatusProvider");
const Provider<RecordingStatusNotifier> recordingStatusProvider = chatActivityProvider<RecordingStatusNotifier>("recordingStatusProvider");
const Provider<GroupTypingStatusNotifier> groupTypingStatusProvider = chatActivityProvider<GroupTypingStatusNotifier>("groupTypingStatusProvider");
const Provider<GroupRecordingStatusNotifier> groupRecordingStatusProvider =
    chatActivityProvider<GroupRecordingStatusNotifier>("groupRecordingStatusProvider");

const Provider<InboxRealtimeSync> inboxRealtimeSyncProvider("inboxRealtimeSyncProvider", [](ProviderContainer &c) {
    InboxRealtimeSync::Hooks hooks;
    // The call handler is looked up when a call message arrives, so building the inbox sync does
    // not build the call feature with it.
    hooks.callMessage = [&c](const QJsonObject &callData, std::optional<qint64> conversationId, std::optional<qint64> groupId,
                             const std::optional<QJsonObject> &sender, qint64 me) {
        c.read(incomingCallHandlerProvider).handleInviteFromCallMessage(callData, conversationId, groupId, sender, me);
    };
    hooks.updateBadge = badgeUpdaterOf(c);
    // The hooks are moved away here, so every hook has to be set before this line.
    return std::make_unique<InboxRealtimeSync>(c.read(pusherServiceProvider), c.read(preferencesProvider), c.read(accountScopeProvider),
                                               c.read(chatFeedProvider), std::move(hooks));
});

const Provider<MessageSyncService> messageSyncServiceProvider("messageSyncServiceProvider", [](ProviderContainer &c) {
    // Preferences, secrets, clock and feed are resolved now. The api, storage and repository are
    // getters instead: they are not built until the sync needs them, and each use gets the
    // container's current instance.
    return std::make_unique<MessageSyncService>(MessageSyncService::Deps{
        .prefs = c.read(preferencesProvider),
        .secrets = c.read(secureStoreProvider),
        .clock = c.read(clockProvider),
        .feed = c.read(chatFeedProvider),
        .api = [&c]() -> ApiService & { return c.read(apiServiceProvider); },
        .storage = [&c]() -> LocalStorageService & { return c.read(localStorageServiceProvider); },
        .repository = [&c]() -> ChatRepository & { return c.read(chatRepositoryProvider); },
        .isOnline = [&c] { return c.read(connectivityProvider).isOnline(); },
        .isOpen = openChatTest(c),
        .updateBadge = badgeUpdaterOf(c),
    });
});

const Provider<ChatRepository> chatRepositoryProvider("chatRepositoryProvider", [](ProviderContainer &c) {
    // The api and the storage are watched, so replacing either builds a new repository, and the
    // lists that watch chatRepositoryProvider load again in turn. The collaborators taken with
    // read do not cause a rebuild. Connectivity is a callback, so the repository gets the state at
    // the moment it asks.
    return std::make_unique<ChatRepository>(c.watch(apiServiceProvider), c.watch(localStorageServiceProvider), c.read(videoCompressionServiceProvider),
                                            c.read(usageActionsProvider), c.read(chatReadMarksProvider),
                                            [&c] { return c.read(connectivityProvider).isOnline(); }, c.read(storageUrlResolverProvider));
});

const Provider<ChatReadMarks> chatReadMarksProvider("chatReadMarksProvider", [](ProviderContainer &c) {
    // The marks have a provider of their own and are not part of the repository, so a rebuilt
    // repository is handed the same marks object as the one before it.
    return std::make_unique<ChatReadMarks>(c.read(clockProvider));
});

const Provider<HiddenChatService> hiddenChatServiceProvider("hiddenChatServiceProvider", [](ProviderContainer &c) {
    return std::make_unique<HiddenChatService>(c.read(preferencesProvider));
});

const Provider<FutureCell<QList<qint64>>> hiddenConversationIdsProvider("hiddenConversationIdsProvider", [](ProviderContainer &c) {
    HiddenChatService &service = c.read(hiddenChatServiceProvider);
    auto cell = std::make_unique<FutureCell<QList<qint64>>>([&service] { return service.hiddenConversationIds(); });
    // The cell is both the context and the captured pointer, so the connection ends when the cell
    // is destroyed and refresh cannot reach a dead object. Each change asks the service for the
    // ids again.
    QObject::connect(&service, &HiddenChatService::changed, cell.get(), [cell = cell.get()] { cell->refresh(); });
    return cell;
});

// Builds the session in a fixed order: hooks, the session, its feed connections, the account
// closer, then what drives the sending queues. The queue start is posted to the event loop rather
// than called, because sending reads other providers through the container and should not run
// while this one is still being built.
const Provider<ChatSession> chatSessionProvider("chatSessionProvider", [](ProviderContainer &c) {
    ChatSession::Hooks hooks;
    hooks.reportDelivered = [&c](qint64 messageId) { c.read(deliveryConfirmationServiceProvider).reportDelivered(messageId); };
    hooks.isOpen = openChatTest(c);
    hooks.clock = &c.read(clockProvider);
    hooks.urls = c.read(storageUrlResolverProvider);
    hooks.sending = sendingRoadOf(c);
    // The user comes from preferences and not from currentUserProvider, so the session can open
    // without waiting for the profile. The hooks are moved in, so they must be complete by now.
    auto session = std::make_unique<ChatSession>(c.read(localStorageServiceProvider), ChatSession::storedUserOf(c.read(preferencesProvider)), std::move(hooks));
    // The unique_ptr goes to the container at the end, so the connections use this plain pointer.
    // With the session as their context object, they end when it does.
    ChatSession *s = session.get();
    const ChatFeed *local = &c.read(chatFeedProvider);
    QObject::connect(local, &ChatFeed::inbox, s, &ChatSession::applyInbox);
    QObject::connect(local, &ChatFeed::sent, s, &ChatSession::applySent);
    QObject::connect(local, &ChatFeed::read, s, &ChatSession::applyRead);
    QObject::connect(local, &ChatFeed::receipt, s, &ChatSession::applyReceipt);
    QObject::connect(local, &ChatFeed::pulled, s, &ChatSession::applyCatchUp);
    QObject::connect(local, &ChatFeed::cleared, s, &ChatSession::applyCleared);
    QObject::connect(local, &ChatFeed::edited, s, &ChatSession::applyEdit);
    QObject::connect(local, &ChatFeed::deleted, s, &ChatSession::applyDelete);
    // The signal tells typing from recording with a bool while the session takes an enum, so this
    // one needs a lambda: true becomes Recording, false becomes Typing.
    QObject::connect(local, &ChatFeed::activity, s, [s](ChatRef chat, qint64 memberId, bool recording, bool active, qint64 lastsMs) {
        s->applyActivity(chat, memberId, recording ? ChatEntry::Activity::Recording : ChatEntry::Activity::Typing, active, lastsMs);
    });
    // The session is the signed-in account's: the next account gets a new one.
    c.read(accountScopeProvider).addCloser(s, [&c]() -> QCoro::Task<> {
        // This also makes the container emit invalidated, which the onSessionEnd hook of
        // chatListSourceProvider waits for. The session may be gone after this call, so the closer
        // must not touch it here.
        c.invalidate(chatSessionProvider);
        co_return;
    });
    // Messages an earlier run left on their way go out (in their order) once the account is on,
    // and waiting queues try again whenever the realtime link comes back up.
    QMetaObject::invokeMethod(s, [s] { s->sender().start(); }, Qt::QueuedConnection);
    StateCell<RealtimeLink> &link = c.read(realtimeLinkProvider);
    // The signal carries no value, so the handler reads the cell. Changes to a state other than Up
    // are ignored and leave the queues as they are.
    QObject::connect(&link, &StateCellBase::changed, s, [s, &link] {
        if (link.value() == RealtimeLink::Up)
            s->sender().resume();
    });
    // A queue that could not reach the service tries again as soon as any request reaches it;
    // queued, so that the answered request finishes first.
    QObject::connect(&c.read(apiServiceProvider), &ApiService::answered, s, [s] { s->sender().serviceAnswered(); }, Qt::QueuedConnection);
    return session;
});

// What the group screens know of each group, kept for the signed-in account only.
const Provider<GroupInfoProvider> groupInfoProvider("groupInfoProvider", [](ProviderContainer &c) {
    auto info = std::make_unique<GroupInfoProvider>(c.read(apiServiceProvider), c.read(storageUrlResolverProvider));
    GroupInfoProvider *known = info.get();
    // Unlike the chat session, this object is emptied and kept rather than replaced, so references
    // to it stay valid across an account change while the previous account's groups are dropped.
    c.read(accountScopeProvider).addCloser(known, [known]() -> QCoro::Task<> {
        known->clear();
        co_return;
    });
    return info;
});

const Provider<ChatListSource> chatListSourceProvider("chatListSourceProvider", [](ProviderContainer &c) {
    // The source gets the lists as watched cells and the session as a getter. The getter matters
    // because the session is replaced on an account change while the source may live on.
    return makeSessionChatListSource({
        .api = c.read(apiServiceProvider),
        .urls = c.read(storageUrlResolverProvider),
        .conversations = watchedCellOf(c, optimizedConversationsProvider),
        .groups = watchedCellOf(c, optimizedGroupsProvider),
        .archived = watchedCellOf(c, optimizedArchivedConversationsProvider),
        .hidden = watchedCellOf(c, hiddenConversationIdsProvider),
        .session = [&c]() -> ChatSession & { return c.read(chatSessionProvider); },
        .onSessionEnd =
            [&c](QObject *context, std::function<void()> onEnd) {
                // The container emits this signal for any invalidated provider, so the handler
                // compares addresses to pick out the chat session. That works because each
                // provider is a single namespace-scope object. The connection ends with context.
                QObject::connect(&c, &ProviderContainer::invalidated, context, [onEnd = std::move(onEnd)](const ProviderBase *provider) {
                    if (provider == &chatSessionProvider)
                        onEnd();
                });
            },
        .followActivity =
            [&c](const QList<qint64> &conversationIds, const QList<qint64> &groupIds) {
                // Each call passes the full list it was given, conversation ids to the first two
                // notifiers and group ids to the last two. Swapping them would compile, since both
                // are lists of qint64.
                c.read(typingStatusProvider).follow(conversationIds);
                c.read(recordingStatusProvider).follow(conversationIds);
                c.read(groupTypingStatusProvider).follow(groupIds);
                c.read(groupRecordingStatusProvider).follow(groupIds);
            },
    });
});

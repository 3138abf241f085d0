// The desktop notifications' services, built from the program's other services: the chat
// sender, the call screen, the group and world-feed openers and the shell's window reach the
// notifications only through what is handed in here.
#include "app/composition/world_feed_links.h"
#include "core/api/api_service.h"
#include "core/async/clock.h"
#include "core/config/env_config.h"
#include "core/connectivity/connectivity_notifier.h"
#include "core/prefs/preferences.h"
#include "core/providers/core_providers.h"
#include "core/secure/secure_store.h"
#include "core/session/account_scope.h"
#include "features/calls/incoming_call_handler.h"
#include "data/chats/chat_feed.h"
#include "data/chats/chat_send_road.h"
#include "data/chats/sidebar_inbox_bump.h"
#include "data/navigation/group_navigation.h"
#include "features/notifications/desktop_inbox_notification.h"
#include "features/notifications/notification_manager.h"
#include "features/notifications/notification_navigator.h"
#include "features/notifications/notification_providers.h"
#include "features/notifications/notification_settings.h"
#include "features/notifications/notification_window_probe.h"
#include "features/notifications/pusher_notification_link.h"
#include "platform/notifications/desktop_notifier.h"
#include "realtime/pusher_service.h"
#include "services/desktop_window_service.h"
#include "services/shell_providers.h"
#include "services/taskbar_badge_service.h"

namespace {

// The badge belongs to the shell: refreshed when the shell runs one, never built from here.
QCoro::Task<> refreshTaskbarBadgeIfShown(QPointer<ProviderContainer> c)
{
    // The container is held by a weak pointer and tested before use, so a call made after it is
    // gone does nothing. The exists() test keeps the read from creating a badge service.
    if (c && c->exists(taskbarBadgeServiceProvider))
        co_await c->read(taskbarBadgeServiceProvider).updateBadge();
}

} // namespace

// The notifications see only the abstract link; the class that ties it to the realtime service is
// chosen here.
const Provider<NotificationRealtimeLink> notificationRealtimeLinkProvider(
    "notificationRealtimeLinkProvider",
    [](ProviderContainer &c) -> std::unique_ptr<NotificationRealtimeLink> { return std::make_unique<PusherNotificationLink>(c.read(pusherServiceProvider)); });

const Provider<NotificationNavigator> notificationNavigatorProvider("notificationNavigatorProvider", [](ProviderContainer &c) {
    // Section and selection are handed over directly, while the two actions look up their target
    // when they run. A tap on a group message stores the group and message ids together, so the
    // chat view can take both from one value.
    return std::make_unique<NotificationNavigator>(NotificationNavigator::Deps{
        .section = c.read(currentSectionProvider),
        .selectedConversation = c.read(selectedConversationProvider),
        .pendGroupMessage = [&c](qint64 groupId, qint64 messageId) { c.read(pendingDesktopGroupDeepLinkProvider).set(GroupMessageTarget{groupId, messageId}); },
        .openWorldFeedPost = [&c](const RouteNavigator &router, qint64 postId) { worldFeedLinkOpenerFrom(c).open(router, postId); },
    });
});

// The rule deciding on inbox toasts watches the window, the section and the open chat. It belongs
// to one account, so it registers its own removal with the account scope as it is built.
const Provider<DesktopInboxNotification> desktopInboxNotificationProvider("desktopInboxNotificationProvider", [](ProviderContainer &c) {
    auto rule = std::make_unique<DesktopInboxNotification>(DesktopInboxNotification::Deps{
        .window = c.read(notificationWindowProbeProvider),
        .section = c.read(currentSectionProvider),
        .selectedGroup = c.read(selectedGroupIdProvider),
        .selectedConversation = c.read(selectedConversationProvider),
        .config = c.read(envConfigProvider),
    });
    // Cached settings are loaded before the rule is returned, so no reader gets it without them.
    rule->loadFromCache(c.read(preferencesProvider));
    // The flags and the memory are the signed-in account's: the next account starts afresh.
    c.read(accountScopeProvider).addCloser(rule.get(), [&c]() -> QCoro::Task<> {
        // This destroys the very object the closer was registered for, so the closer captures only
        // the container and touches nothing of the rule afterwards. The next read builds a new
        // rule, which registers a closer again.
        c.invalidate(desktopInboxNotificationProvider);
        // Without a co_ keyword the lambda would not be a coroutine and could not yield the Task
        // it declares.
        co_return;
    });
    return rule;
});

const Provider<NotificationManager> notificationManagerProvider("notificationManagerProvider", [](ProviderContainer &c) {
    // Members passed directly are created along with the manager; those wrapped in functions are
    // looked up at each call. The toast rule needs the second form: it is replaced on account
    // change, and a stored reference would then point to a destroyed object. The same goes for any
    // new dependency that can be invalidated while the manager lives. Calls, replies and window
    // actions also stay uncreated until a notification needs them.
    return std::make_unique<NotificationManager>(NotificationManager::Deps{
        .api = &c.read(apiServiceProvider),
        .realtimeLink = [&c]() -> NotificationRealtimeLink & { return c.read(notificationRealtimeLinkProvider); },
        .notifier = c.read(desktopNotifierProvider),
        .clock = c.read(clockProvider),
        .secrets = c.read(secureStoreProvider),
        .prefs = c.read(preferencesProvider),
        .config = c.read(envConfigProvider),
        .toasts = [&c]() -> DesktopInboxNotification & { return c.read(desktopInboxNotificationProvider); },
        .navigator = c.read(notificationNavigatorProvider),
        .showMainWindow = [&c] { c.read(desktopWindowServiceProvider).showMainWindow(); },
        .openCall = [&c](QVariantMap tapped) { return c.read(incomingCallHandlerProvider).handleNotificationTap(std::move(tapped)); },
        .sendReply = [&c](ChatRef chat, const QString &text) { c.read(chatSendRoadProvider).send(chat, TextDraft{text}); },
        .isOnline = [&c] { return c.read(connectivityProvider).isOnline(); },
        .clearUnread = [&c](ChatRef chat) { SidebarInbox::clearUnread(c.read(chatFeedProvider), chat); },
        .refreshBadge = [&c] { return refreshTaskbarBadgeIfShown(&c); },
    });
});

// The settings are loaded by a free function straight from the API service; the settings screen
// shows this cell and also passes it to the save.
const Provider<FutureCell<NotificationSettingsValues>> notificationSettingsProvider = futureProvider<NotificationSettingsValues>(
    "notificationSettingsProvider", [](ProviderContainer &c) { return loadNotificationSettings(c.read(apiServiceProvider)); });

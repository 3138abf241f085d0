// The signed-in account's message toasts over its chat session, its toast rule and the running
// toast platform.
#include "core/session/account_scope.h"
#include "data/chat_session.h"
#include "data/chats/chat_feed.h"
#include "features/notifications/desktop_inbox_notification.h"
#include "features/notifications/desktop_notification_service.h"
#include "features/notifications/notification_manager.h"
#include "features/notifications/notification_providers.h"
#include "features/notifications/session_message_toasts.h"

const Provider<SessionMessageToasts> sessionMessageToastsProvider("sessionMessageToastsProvider", [](ProviderContainer &c) {
    auto toasts = std::make_unique<SessionMessageToasts>(SessionMessageToasts::Deps{
        .session = c.read(chatSessionProvider),
        .feed = c.read(chatFeedProvider),
        // The platform is only looked at, never started for a toast.
        .toastService = [&c]() -> QPointer<DesktopNotificationService> {
            if (c.exists(notificationManagerProvider) && c.read(notificationManagerProvider).isStarted())
                return &c.read(notificationManagerProvider).service();
            return nullptr;
        },
        .rule = [&c]() -> DesktopInboxNotification & { return c.read(desktopInboxNotificationProvider); },
    });
    c.read(accountScopeProvider).addCloser(toasts.get(), [&c]() -> QCoro::Task<> {
        c.invalidate(sessionMessageToastsProvider);
        co_return;
    });
    return toasts;
});

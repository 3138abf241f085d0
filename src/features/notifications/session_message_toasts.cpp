#include "features/notifications/session_message_toasts.h"

#include "core/async/launch.h"
#include "core/session/account_scope.h"
#include "data/chat_session.h"
#include "data/chats/chat_feed.h"
#include "features/notifications/desktop_inbox_notification.h"
#include "features/notifications/desktop_notification_service.h"
#include "features/notifications/notification_manager.h"
#include "features/notifications/notification_providers.h"

namespace {

// The chat an inbox event lands in, as the session files it: a group event without a group id
// belongs to the conversation it names.
std::optional<ChatRef> toastChatOf(const InboxEvent &event)
{
    if (event.isGroup() && event.groupId())
        return ChatRef::group(*event.groupId());
    if (event.conversationId())
        return ChatRef::conversation(*event.conversationId());
    return std::nullopt;
}

} // namespace

SessionMessageToasts::SessionMessageToasts(ProviderContainer &container, ChatSession &session, const ChatFeed &feed)
    : _container(container), _session(&session)
{
    connect(&feed, &ChatFeed::inbox, this, &SessionMessageToasts::hear);
    connect(&session.changes(), &ChatChanges::messagesAdded, this, &SessionMessageToasts::announce);
    // What the session did not add this turn (a message it had, an event it dropped) is no toast.
    connect(&session.changes(), &ChatChanges::flushed, this, [this] { _heard.clear(); });
}

void SessionMessageToasts::hear(const InboxEvent &event, qint64 boundUserId)
{
    if (!_session || _session->userId() != boundUserId)
        return;
    if (const std::optional<ChatRef> chat = toastChatOf(event))
        _heard.insert({chatKeyOf(*chat), event.messageId()}, event);
}

void SessionMessageToasts::announce(ChatRef chat, const QList<MessageKey> &messages)
{
    if (!_session || !_session->userId())
        return;
    const qint64 me = *_session->userId();
    for (const MessageKey &key : messages) {
        const auto heard = _heard.constFind({chatKeyOf(chat), key.id});
        if (heard == _heard.cend())
            continue;
        // Without a running toast platform the rule still records the message: it is not
        // announced later either.
        QPointer<DesktopNotificationService> service;
        if (_container.exists(notificationManagerProvider) && _container.read(notificationManagerProvider).isStarted())
            service = &_container.read(notificationManagerProvider).service();
        launchGuarded(_container.read(desktopInboxNotificationProvider).showFromInbox(service, *heard, me), QStringLiteral("Inbox toast"));
    }
}

const Provider<SessionMessageToasts> sessionMessageToastsProvider("sessionMessageToastsProvider", [](ProviderContainer &c) {
    auto toasts = std::make_unique<SessionMessageToasts>(c, c.read(chatSessionProvider), c.read(chatFeedProvider));
    c.read(accountScopeProvider).addCloser(toasts.get(), [&c]() -> QCoro::Task<> {
        c.invalidate(sessionMessageToastsProvider);
        co_return;
    });
    return toasts;
});

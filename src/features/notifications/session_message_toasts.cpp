#include "features/notifications/session_message_toasts.h"

#include "core/async/launch.h"
#include "data/chat_session.h"
#include "data/chats/chat_feed.h"
#include "features/notifications/desktop_inbox_notification.h"
#include "features/notifications/desktop_notification_service.h"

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

SessionMessageToasts::SessionMessageToasts(Deps deps)
    : _session(&deps.session), _toastService(std::move(deps.toastService)), _rule(std::move(deps.rule))
{
    connect(&deps.feed, &ChatFeed::inbox, this, &SessionMessageToasts::hear);
    connect(&deps.session.changes(), &ChatChanges::messagesAdded, this, &SessionMessageToasts::announce);
    // What the session did not add this turn (a message it had, an event it dropped) is no toast.
    connect(&deps.session.changes(), &ChatChanges::flushed, this, [this] { _heard.clear(); });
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
        launchGuarded(_rule().showFromInbox(_toastService(), *heard, me), QStringLiteral("Inbox toast"));
    }
}

#pragma once

#include "core/providers/provider_container.h"
#include "data/chat_change.h"
#include "realtime/inbox_event.h"

#include <QHash>
#include <QObject>
#include <QPair>
#include <QPointer>

class ChatFeed;
class ChatSession;

// The message toasts of the signed-in account: a toast is decided once per message the chat
// session adds from the inbox channel (a message it had already is no news), by the account's
// toast rule (desktopInboxNotificationProvider), which leaves out the user's own messages and
// those of the chat the user looks at. The toast is composed from the message as the channel
// sent it, so its texts and its tap payload are the service's. UI thread only.
class SessionMessageToasts : public QObject {
    Q_OBJECT
public:
    SessionMessageToasts(ProviderContainer &container, ChatSession &session, const ChatFeed &feed);

private:
    void hear(const InboxEvent &event, qint64 boundUserId);
    void announce(ChatRef chat, const QList<MessageKey> &messages);

    ProviderContainer &_container;
    QPointer<ChatSession> _session;
    // The inbox events of this event-loop turn by chat and message id, until the session has
    // announced what they added.
    QHash<QPair<quint64, qint64>, InboxEvent> _heard;
};

// The signed-in account's message toasts; a new one after every change of account.
extern const Provider<SessionMessageToasts> sessionMessageToastsProvider;

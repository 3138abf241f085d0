#pragma once

#include "core/providers/provider_container.h"
#include "data/chat_change.h"
#include "realtime/inbox_event.h"

#include <QHash>
#include <QObject>
#include <QPair>
#include <QPointer>

#include <functional>

class ChatFeed;
class ChatSession;
class DesktopInboxNotification;
class DesktopNotificationService;

// The message toasts of the signed-in account: a toast is decided once per message the chat
// session adds from the inbox channel (a message it had already is no news), by the account's
// toast rule (DesktopInboxNotification), which leaves out the user's own messages and those of
// the chat the user looks at. The toast is composed from the message as the channel sent it, so
// its texts and its tap payload are the service's. UI thread only.
class SessionMessageToasts : public QObject {
    Q_OBJECT
public:
    struct Deps {
        ChatSession &session;
        const ChatFeed &feed;
        // The toast platform while the notifications run, else null: the rule then still records
        // the message, which is not announced later either.
        std::function<QPointer<DesktopNotificationService>()> toastService;
        // The account's toast rule, asked at each message.
        std::function<DesktopInboxNotification &()> rule;
    };

    explicit SessionMessageToasts(Deps deps);

private:
    void hear(const InboxEvent &event, qint64 boundUserId);
    void announce(ChatRef chat, const QList<MessageKey> &messages);

    QPointer<ChatSession> _session;
    std::function<QPointer<DesktopNotificationService>()> _toastService;
    std::function<DesktopInboxNotification &()> _rule;
    // The inbox events of this event-loop turn by chat and message id, until the session has
    // announced what they added.
    QHash<QPair<quint64, qint64>, InboxEvent> _heard;
};

// The signed-in account's message toasts, built by the composition; a new one after every change
// of account.
extern const Provider<SessionMessageToasts> sessionMessageToastsProvider;

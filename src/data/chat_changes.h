#pragma once

#include "data/chat_change.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QTimer>

// The chat session's change feed. Every mutation marks what it changed; the marks of one
// event-loop turn are merged and announced once, from a zero timer, so that a batch of events
// repaints each row once. Chats are announced before their messages. UI thread only.
class ChatChanges : public QObject {
    Q_OBJECT
public:
    explicit ChatChanges(QObject *parent = nullptr);

    void mark(ChatRef chat, ChatChange::Flags flags);
    void mark(const MessageKey &message, MessageChange::Flags flags);
    // Announces what is marked now, without waiting for the timer.
    void flush();
    // A flush at the end of this turn even with nothing marked: `flushed` is sent then.
    void wake();
    // Whether a flush is due (something marked or a wake not yet announced).
    [[nodiscard]] bool isFlushDue() const { return _timer.isActive(); }

Q_SIGNALS:
    void chatChanged(ChatRef chat, ChatChange::Flags flags);
    // New messages of one chat, oldest first.
    void messagesAdded(ChatRef chat, const QList<MessageKey> &messages);
    // A message already announced changed (never sent for one added in the same turn).
    void messageChanged(const MessageKey &message, MessageChange::Flags flags);
    // After the announcements of one flush (or a wake): a view that draws many chats redraws
    // once, and the session hands its cache writes on, behind the repaints they asked for.
    void flushed();

private:
    QTimer _timer;
    QList<quint64> _chatOrder;
    QHash<quint64, ChatChange::Flags> _chats;
    QList<MessageKey> _messageOrder;
    QHash<MessageKey, MessageChange::Flags> _messages;
    bool _woken = false;
};

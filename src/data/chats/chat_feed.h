#pragma once

#include "core/models/chat_ref.h"
#include "core/models/message.h"
#include "core/providers/provider_container.h"
#include "realtime/inbox_event.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// What the features below the chat session learn about chats: a message on the user's inbox
// channel, a message sent from here, a chat read here, a receipt an open chat heard, messages a
// catch-up pulled, a chat cleared. The chat session (above this layer) takes each and updates the
// chat's row, its messages and the cache; the features only announce. UI thread only.
class ChatFeed : public QObject {
    Q_OBJECT
Q_SIGNALS:
    // A message of the inbox channel of `boundUserId`.
    void inbox(const InboxEvent &event, qint64 boundUserId);
    void sent(ChatRef chat, const Message &message, bool fromMe);
    void read(ChatRef chat);
    // A delivery or read receipt of the user's own message, as the service sends it.
    void receipt(ChatRef chat, qint64 messageId, const std::optional<QString> &status, const std::optional<QString> &rawDeliveredAt,
                 const std::optional<QString> &rawReadAt);
    // Messages a catch-up pulled (already cached), the newest of them with its row text; `open`
    // when the user has the chat open.
    void pulled(ChatRef chat, const QList<Message> &messages, const Message &newest, const QString &preview, bool open);
    // An edit of a message from the service (the new body, else the old one stays).
    void edited(ChatRef chat, qint64 messageId, const std::optional<QString> &body, const std::optional<QString> &rawEditedAt);
    void deleted(ChatRef chat, qint64 messageId, bool forEveryone);
    // A member started (or stopped) typing or recording; it lapses after `lastsMs` unless renewed.
    void activity(ChatRef chat, qint64 memberId, bool recording, bool active, qint64 lastsMs);
    // The chat's history was cleared: its row keeps no last message.
    void cleared(ChatRef chat);
};

extern const Provider<ChatFeed> chatFeedProvider;

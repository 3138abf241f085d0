#pragma once

#include "core/models/message.h"
#include "data/chat_change.h"

#include <QHash>

#include <deque>

// One message of a chat's window.
struct MessageEntry {
    Message message;
    [[nodiscard]] MessageKey key(ChatRef chat) const { return {chat, message.id, message.clientId.value_or(QString())}; }
};

// Per chat, a window of its newest messages (at most kWindow), found by server id or client id.
// A message outside the window is the store's alone.
class Messages {
public:
    static constexpr qsizetype kWindow = 200;

    [[nodiscard]] const MessageEntry *find(ChatRef chat, qint64 serverId) const;
    [[nodiscard]] MessageEntry *find(ChatRef chat, qint64 serverId);
    [[nodiscard]] const MessageEntry *findByClientId(ChatRef chat, const QString &clientId) const;
    [[nodiscard]] MessageEntry *findByClientId(ChatRef chat, const QString &clientId);
    // Puts the message in its chat's window (replacing the one with its server or client id);
    // true when it was not there. The oldest fall out beyond the window's size.
    bool upsert(ChatRef chat, const Message &message);
    void clear(ChatRef chat) { _windows.remove(chatKeyOf(chat)); }
    // Takes the entry with that client id out of its chat's window; false when it was not there.
    bool removeByClientId(ChatRef chat, const QString &clientId);
    // The chat's window in arrival order, oldest first.
    [[nodiscard]] QList<Message> window(ChatRef chat) const;

private:
    struct Window {
        // Entries stay where they are (a deque grows and shrinks at its ends only), so the
        // indexes hold their addresses.
        std::deque<MessageEntry> entries;
        QHash<qint64, MessageEntry *> byServerId;
        QHash<QString, MessageEntry *> byClientId;
        void index(MessageEntry &entry);
        void forget(const MessageEntry &entry);
    };
    QHash<quint64, Window> _windows;
};

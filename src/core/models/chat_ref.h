#pragma once

#include <QHashFunctions>
#include <QString>

// The one-to-one conversation or the group a message belongs to. Server message ids are
// numbered apart per kind, so every operation on a chat's messages names its chat.
struct ChatRef {
    enum class Kind { Conversation, Group };
    Kind kind = Kind::Conversation;
    qint64 id = 0;
    [[nodiscard]] static ChatRef conversation(qint64 id) { return {Kind::Conversation, id}; }
    [[nodiscard]] static ChatRef group(qint64 id) { return {Kind::Group, id}; }
    [[nodiscard]] bool isGroup() const { return kind == Kind::Group; }
    friend bool operator==(const ChatRef &, const ChatRef &) = default;
};

// One message of one chat: its server id once the service has it, and the client id it was sent
// under (either may be missing, not both). The service's paths for a message name it by its id
// alone; the chat picks which path (and which cached row).
struct MessageKey {
    ChatRef chat;
    qint64 id = 0;
    QString clientId = {};
    friend bool operator==(const MessageKey &, const MessageKey &) = default;
};

inline size_t qHash(const MessageKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.chat.isGroup(), key.chat.id, key.id, key.clientId);
}

#pragma once

#include <QtGlobal>

// The one-to-one conversation or the group a message belongs to. Server message ids are
// numbered apart per kind, so every operation on a chat's messages names its chat.
struct ChatRef {
    enum class Kind { Conversation, Group };
    Kind kind = Kind::Conversation;
    qint64 id = 0;
    [[nodiscard]] static ChatRef conversation(qint64 id) { return {Kind::Conversation, id}; }
    [[nodiscard]] static ChatRef group(qint64 id) { return {Kind::Group, id}; }
    [[nodiscard]] bool isGroup() const { return kind == Kind::Group; }
};

// One message of one chat. The service's paths for a message name it by its id alone; the chat
// picks which path (and which cached row).
struct MessageKey {
    ChatRef chat;
    qint64 id = 0;
};

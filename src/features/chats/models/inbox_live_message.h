#pragma once

#include "core/models/message.h"

#include <optional>

// A chat message that reached the user on the inbox channel (or was sent from a notification's
// reply field). Exactly one of the two chat ids is set.
struct InboxLiveMessage {
    std::optional<qint64> conversationId;
    std::optional<qint64> groupId;
    Message message;

    [[nodiscard]] static InboxLiveMessage forConversation(qint64 conversationId, Message message)
    {
        return {conversationId, std::nullopt, std::move(message)};
    }
    [[nodiscard]] static InboxLiveMessage forGroup(qint64 groupId, Message message)
    {
        return {std::nullopt, groupId, std::move(message)};
    }
    friend bool operator==(const InboxLiveMessage &, const InboxLiveMessage &) = default;
};

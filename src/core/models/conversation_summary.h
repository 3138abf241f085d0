#pragma once

#include "core/models/user.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One row of the one-to-one conversation list.
struct ConversationSummary {
    qint64 id = 0;
    User otherUser;
    std::optional<QString> lastMessagePreview;
    bool lastMessageFromMe = false;
    // Ticks of an own last message: "read", "delivered", "sent" or none.
    std::optional<QString> lastMessageOutgoingStatus;
    qint64 unreadCount = 0;
    std::optional<QDateTime> lastMessageAt;
    bool isPinned = false;
    bool isMuted = false;
    std::optional<QDateTime> archivedAt;
    QList<qint64> labelIds;
    bool isSavedMessages = false;

    // Throws JsonFormatException for a row it cannot read ("pinned"/"muted" not booleans, a label
    // object whose id is not an integer, a time that is not a valid date-time).
    [[nodiscard]] static ConversationSummary fromJson(const QJsonObject &json, const StorageUrlResolver &urls);
    friend bool operator==(const ConversationSummary &, const ConversationSummary &) = default;
};

// The list-row reading rules both summaries share.
namespace ChatListJson {
// ISO 8601 in its zone form; none when absent; JsonFormatException when present and invalid.
std::optional<QDateTime> strictTime(const QJsonObject &json, const QString &key);
struct LastMessage {
    std::optional<QString> preview;
    std::optional<QString> outgoingStatus;
    bool fromMe = false;
    std::optional<QDateTime> at;
};
// "last_message" (when an object) with "updated_at" of `row` as the fallback time.
LastMessage readLastMessage(const QJsonObject &row);
} // namespace ChatListJson

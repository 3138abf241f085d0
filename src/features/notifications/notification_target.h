#pragma once

#include "core/models/chat_ref.h"
#include "features/notifications/notification_payload_text.h"

#include <QString>
#include <QVariantMap>

#include <optional>

// Where a toast leads when it is clicked or answered, read once from its payload (the map the
// toast was shown with, or the text the desktop hands back). Every key is optional; an id that is
// not a whole number (an integer, a number, or a decimal text) counts as missing.
struct NotificationTarget {
    QString kind; // "type", else "action"; "" when neither is text
    std::optional<qint64> conversationId; // "conversation_id", else "conversationId", else "cid"
    std::optional<qint64> groupId;        // "group_id", else "groupId"
    std::optional<qint64> messageId;      // "message_id", else "id"
    std::optional<qint64> broadcastId;    // "broadcast_id"
    std::optional<qint64> postId;         // "post_id"
    // A conversation or group key holds some text, readable as an id or not: the toast is then a
    // message toast with a reply field even when no chat can be told.
    bool namesChat = false;

    // An incoming call or call invite.
    [[nodiscard]] bool isCall() const;
    // The chat the toast belongs to: the group when both are named; none without either.
    [[nodiscard]] std::optional<ChatRef> chat() const;
    // Each field of this target, else the one of `fallback`.
    [[nodiscard]] NotificationTarget over(const NotificationTarget &fallback) const;

    [[nodiscard]] static NotificationTarget fromMap(const QVariantMap &payload);
    // None when the text is neither a JSON object nor "key=value&…" pairs.
    [[nodiscard]] static std::optional<NotificationTarget> fromPayloadText(const QString &text, PayloadValues values);

    friend bool operator==(const NotificationTarget &, const NotificationTarget &) = default;
};

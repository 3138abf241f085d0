#pragma once

#include "core/models/message.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The kind of one status item.
enum class StatusType { text, image, video, audio };

// One status item as the viewer plays it.
struct StatusUpdate {
    qint64 id = 0;
    StatusType type = StatusType::text;
    QString text;
    std::optional<QString> mediaUrl;
    std::optional<QString> thumbnailUrl;
    QDateTime expiresAt;
    int viewCount = 0;
    bool viewed = false;
};

// One person's statuses.
struct StatusSummary {
    qint64 userId = 0;
    QString userName;
    std::optional<QString> userAvatar;
    QList<StatusUpdate> updates;
    QDateTime lastUpdated;
    bool hasUnviewed = false;
};

namespace StatusStory {

// "image", "video" and "audio" are those kinds; anything else is text.
[[nodiscard]] StatusType typeFrom(const QString &text);

// The status a one-to-one message replies to, as a one-item story of its author: its id, kind,
// texts and expiry (now + 24 h when the map has none or an unreadable one), told under the chat's
// `title` and `avatarUrl`; none when the message refers to no status.
[[nodiscard]] std::optional<StatusSummary> fromReferencingMessage(const Message &message, const QString &title,
                                                                  const std::optional<QString> &avatarUrl, const QDateTime &now);

} // namespace StatusStory

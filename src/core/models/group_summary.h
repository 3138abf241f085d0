#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One row of the group and channel list. A channel has `type` "channel".
struct GroupSummary {
    qint64 id = 0;
    QString name;
    std::optional<QString> avatarUrl;
    qint64 unreadCount = 0;
    std::optional<qint64> memberCount;
    std::optional<QDateTime> lastMessageAt;
    std::optional<QString> type;
    std::optional<bool> isVerified;
    std::optional<QString> lastMessagePreview;
    bool lastMessageFromMe = false;
    std::optional<QString> lastMessageOutgoingStatus;
    bool isPinned = false;
    bool isMuted = false;
    QList<qint64> labelIds;

    // Throws JsonFormatException when "id" is not an integer, "name" not a text, a count, "type",
    // "is_verified", "pinned" or "muted" has another kind, or a time is not a valid date-time.
    [[nodiscard]] static GroupSummary fromJson(const QJsonObject &json);
    friend bool operator==(const GroupSummary &, const GroupSummary &) = default;
};

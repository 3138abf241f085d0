#pragma once

#include "utils/storage_url.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// The rows of the call history (GET /calls), read strictly: a value of the wrong kind throws a
// JsonFormatException naming the key, so the repository can skip that row alone.

struct CallUser {
    qint64 id = 0;
    QString name;
    std::optional<QString> phone;
    std::optional<QString> avatarUrl;

    // `id` (an integer) required; `name` defaults to "Unknown"; the avatar is `avatar_url`, else
    // `avatar`, else `avatar_path`, resolved by `urls`.
    [[nodiscard]] static CallUser fromJson(const QJsonObject &json, const StorageUrlResolver &urls);
};

struct CallGroup {
    QString name;
    std::optional<QString> avatarUrl;

    // `id` must be an integer (not kept); `name` defaults to "Group call".
    [[nodiscard]] static CallGroup fromJson(const QJsonObject &json, const StorageUrlResolver &urls);
};

struct CallLog {
    QString type; // "voice" when absent
    std::optional<qint64> duration;
    bool isMissed = false;
    bool isOutgoing = false;
    std::optional<qint64> groupId;
    std::optional<CallUser> otherUser;
    std::optional<CallGroup> group;
    QDateTime createdAt; // UTC

    // `created_at` (ISO 8601) required; `id` must be an integer; `is_missed` and `is_outgoing`
    // must be booleans when present; `started_at` and `ended_at` must be ISO 8601 when present.
    [[nodiscard]] static CallLog fromJson(const QJsonObject &json, const StorageUrlResolver &urls);
    // The call card's label of the duration (0 when none).
    [[nodiscard]] QString formattedDuration() const;
};

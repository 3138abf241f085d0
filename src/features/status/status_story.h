#pragma once

#include "core/models/message.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// The kind of one status item; the member's name is its wire value.
enum class StatusType { text, image, video, audio };

// One status item as the player shows it. Built from the service's JSON by fromJson, which
// never fails: odd values fall back to defaults.
struct StatusUpdate {
    qint64 id = 0;
    StatusType type = StatusType::text;
    QString text; // empty when the service sent none
    std::optional<QString> mediaUrl;
    std::optional<QString> thumbnailUrl;
    std::optional<QString> backgroundColor; // "#rrggbb"
    std::optional<QString> textColor;
    std::optional<int> fontSize;
    std::optional<QString> fontFamily;
    QDateTime expiresAt;
    int expiresAtSubMillisMicros = 0; // the microseconds QDateTime cannot hold
    int viewCount = 0;
    bool viewed = false;
    std::optional<bool> allowDownload; // none: downloading is allowed

    // `now` is the creation time of an item that has none; the expiry defaults to a day after it.
    [[nodiscard]] static StatusUpdate fromJson(const QJsonObject &json, const QDateTime &now);
    // Strictly after the expiry instant, whatever the zones.
    [[nodiscard]] bool isExpired(const QDateTime &now) const { return isExpiredAtMicros(now.toMSecsSinceEpoch() * 1000); }
    [[nodiscard]] bool isExpiredAtMicros(qint64 nowMicrosSinceEpoch) const;
};

// One person's statuses in the status list. fromJson throws JsonFormatException when a key
// field has the wrong kind, so one bad entry fails the answer that holds it.
struct StatusSummary {
    qint64 userId = 0;
    QString userName;
    std::optional<QString> userAvatar;
    QList<StatusUpdate> updates;
    QDateTime lastUpdated;
    bool hasUnviewed = false;

    [[nodiscard]] static StatusSummary fromJson(const QJsonObject &json, const QDateTime &now);
    // The updates not yet expired, in their order.
    [[nodiscard]] QList<StatusUpdate> activeUpdates(const QDateTime &now) const;
    // How many updates carry the viewed flag, counted over the active ones only: an expired
    // viewed item must not turn a fresh one grey on the ring.
    [[nodiscard]] int viewedSegments(const QDateTime &now) const;
};

// The signed-in user's own statuses. fromJson is strict as for StatusSummary.
struct MyStatus {
    QList<StatusUpdate> updates;
    std::optional<QDateTime> lastUpdated;

    [[nodiscard]] static MyStatus fromJson(const QJsonObject &json, const QDateTime &now);
    [[nodiscard]] QList<StatusUpdate> activeUpdates(const QDateTime &now) const;
    [[nodiscard]] bool hasActiveStatus(const QDateTime &now) const { return !activeUpdates(now).isEmpty(); }
};

// One comment on a status. fromJson is strict ("id" and "status_id"/"statusId" must be integers).
struct StatusComment {
    QString comment;
    QVariantMap user; // "name", "avatar_url"
    QDateTime createdAt;

    [[nodiscard]] static StatusComment fromJson(const QJsonObject &json);
};

// One person who viewed one's own status. fromJson is strict ("user_id" must be an integer).
struct StatusViewer {
    QString userName;
    std::optional<QString> userAvatar;
    QDateTime viewedAt;

    [[nodiscard]] static StatusViewer fromJson(const QJsonObject &json);
};

// The font size of a text status whose text has `length` UTF-16 units: 42 for none, falling
// linearly to 18 at 700 (the longest text a status may have) and staying there.
[[nodiscard]] double statusTextFontSizeForLength(qsizetype length);
// The same rounded, halves away from zero: what the composer sends as "font_size".
[[nodiscard]] int statusTextFontSizeIntForLength(qsizetype length);

namespace StatusStory {

// "image", "video" and "audio" are those kinds; anything else is text.
[[nodiscard]] StatusType typeFrom(const QString &text);
// The wire name of a kind.
[[nodiscard]] QString typeName(StatusType type);

// The status a one-to-one message replies to, as a one-item story of its author: its id, kind,
// texts and expiry (now + 24 h when the map has none or an unreadable one), told under the chat's
// `title` and `avatarUrl`; none when the message refers to no status.
[[nodiscard]] std::optional<StatusSummary> fromReferencingMessage(const Message &message, const QString &title,
                                                                  const std::optional<QString> &avatarUrl, const QDateTime &now);

} // namespace StatusStory

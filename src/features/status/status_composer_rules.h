#pragma once

#include <QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QRgb>
#include <QString>

#include <array>
#include <functional>
#include <optional>

// The ten background colours of a text status, in the order of the swatches; the first is
// selected at first.
inline constexpr std::array<QRgb, 10> kStatusBackgroundColours{0xFF00A884, 0xFF6C5CE7, 0xFFFF7675, 0xFF74B9FF, 0xFFFAB1A0,
                                                               0xFFFDCB6E, 0xFF00B894, 0xFFD63031, 0xFF0984E3, 0xFFFF6348};
// The longest text a text status may hold.
inline constexpr int kStatusTextLimit = 700;

// "#" and the six lower-case hex digits of the colour's red, green and blue.
[[nodiscard]] QString statusColourText(QRgb colour);

// Who may see a new status: the privacy word as posted and its id lists.
struct StatusAudienceChoice {
    QString privacy = QStringLiteral("contacts");
    QList<qint64> included;
    QList<qint64> excluded;

    friend bool operator==(const StatusAudienceChoice &, const StatusAudienceChoice &) = default;
};

namespace StatusAudienceRules {
// The positive integer ids of a loaded value, in order: integers as they are, anything else
// parsed as decimal text; not a list gives none.
[[nodiscard]] QList<qint64> parseIdList(const QJsonValue &value);
// The standing preset as GET /statuses/privacy answers it, in either vocabulary.
[[nodiscard]] StatusAudienceChoice presetFrom(const QJsonObject &privacy);
// The line under "Audience".
[[nodiscard]] QString summary(const StatusAudienceChoice &choice);
// The editor's radio rows: choosing "contacts" empties both lists; the others keep them.
[[nodiscard]] StatusAudienceChoice choose(StatusAudienceChoice working, const QString &privacy);
// Whether "Save" may close the editor: "only_share_with" needs somebody.
[[nodiscard]] bool canSave(const StatusAudienceChoice &working);
// What the composer keeps after "Save": only the list its choice uses.
[[nodiscard]] StatusAudienceChoice saved(const StatusAudienceChoice &working);
// The radio rows' subtitles.
[[nodiscard]] QString onlySubtitle(const StatusAudienceChoice &working);
[[nodiscard]] QString exceptSubtitle(const StatusAudienceChoice &working);
} // namespace StatusAudienceRules

// The conversation id in a POST /conversations/start answer: "data"."id" (else
// "data"."conversation_id"), else "data"."conversation"."id", else the body's "id"; integers,
// other numbers truncated, decimal texts parsed; none otherwise.
[[nodiscard]] std::optional<qint64> parseConversationIdFromStartResponse(const QJsonValue &body);

// A person a new status alerts.
struct StatusMentionTarget {
    qint64 userId = 0;
    QString name;
    std::optional<QString> avatarUrl;
};

// Sends each target, one after the other, the chat message "You were mentioned in my status"
// referring to `statusId`; a target whose conversation cannot be started or whose message fails
// is logged and skipped. Returns how many alerts were sent.
[[nodiscard]] QCoro::Task<int> sendStatusMentionAlerts(QList<StatusMentionTarget> targets, qint64 statusId,
                                                       std::function<QCoro::Task<QJsonValue>(qint64 userId)> startConversation,
                                                       std::function<QCoro::Task<>(qint64 conversationId, QString body, qint64 statusId)> sendMessage);

// The success toast after a post: plain, or how many of the chosen people were alerted.
[[nodiscard]] QString statusPostedMessage(int targets, int alertsSent);

// Whether a video of `durationSeconds` must be trimmed to `limitSeconds` (fractions dropped).
[[nodiscard]] inline bool statusVideoNeedsTrim(double durationSeconds, int limitSeconds)
{
    return limitSeconds < static_cast<qint64>(durationSeconds);
}

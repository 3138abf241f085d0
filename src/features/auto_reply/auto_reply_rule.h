#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// A rule the service applies by itself: when someone's one-to-one message contains `keyword`
// (any case), it answers with `replyText`, after `delaySeconds` when given. The client only
// manages the rules.
struct AutoReplyRule {
    qint64 id = 0;
    QString keyword;
    QString replyText;
    std::optional<qint64> delaySeconds; // none: an immediate reply
    bool active = true;

    // Reads one rule strictly: `id` an integer, `keyword` and `reply_text` texts,
    // `delay_seconds` an integer or null, `is_active` a bool or null (on), `created_at` and
    // `updated_at` date-time texts. Throws CorvessaException naming the field otherwise.
    [[nodiscard]] static AutoReplyRule fromJson(const QJsonObject &json);
    // The delay typed as decimal digits: none when blank or too large for a signed 64-bit
    // integer (leading zeros are fine: "007" is 7).
    [[nodiscard]] static std::optional<qint64> delayFromText(const QString &text);
    friend bool operator==(const AutoReplyRule &, const AutoReplyRule &) = default;
};

#pragma once

#include <QJsonObject>
#include <QString>

// A short message the user keeps under a title, to insert into a chat instead of typing it.
struct QuickReply {
    qint64 id = 0;
    QString title;
    QString message;
    qint64 useCount = 0; // how often the service counted it used

    // Reads one element of the service's answer strictly: `id` an integer, `title` and `message`
    // texts, `created_at` an ISO 8601 date-time text, `usage_count` an integer or null (0),
    // `order` an integer or null, `last_used_at` null or a date-time text. Throws
    // CorvessaException naming the field when one has another form.
    [[nodiscard]] static QuickReply fromJson(const QJsonObject &json);
    friend bool operator==(const QuickReply &, const QuickReply &) = default;
};

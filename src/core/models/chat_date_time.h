#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <optional>

// A point in time as the chat records carry it: QDateTime holds milliseconds, the service sends
// microseconds, so the microseconds beyond the millisecond ride along in `subMillisMicros`
// (0..999). The zone form is kept: a text with "Z" or an offset reads as UTC, one without as
// local wall time. Equality and order compare instants.
struct ChatDateTime {
    QDateTime dateTime;
    int subMillisMicros = 0;

    ChatDateTime() = default;
    explicit ChatDateTime(QDateTime value, int micros = 0) : dateTime(std::move(value)), subMillisMicros(micros) {}

    [[nodiscard]] bool isValid() const { return dateTime.isValid(); }
    // Texts with a zone designator are normalised to UTC, so anything but local time is UTC.
    [[nodiscard]] bool isUtc() const { return dateTime.timeSpec() != Qt::LocalTime; }
    [[nodiscard]] qint64 toMicrosSinceEpoch() const { return dateTime.toMSecsSinceEpoch() * 1000 + subMillisMicros; }
    [[nodiscard]] qint64 toSecsSinceEpoch() const { return dateTime.toSecsSinceEpoch(); }

    // "2024-03-01T10:15:30.123" then "456" when the microseconds are not zero, then "Z" for UTC.
    [[nodiscard]] QString toIsoString() const;

    // ISO 8601: a date, optionally "T" or a blank and a time (seconds and fraction optional),
    // optionally "Z" or a numeric offset. None for anything else.
    [[nodiscard]] static std::optional<ChatDateTime> parse(const QString &text);
    // The same for a JSON value: only texts parse.
    [[nodiscard]] static std::optional<ChatDateTime> parse(const QJsonValue &value);

    // 1970-01-01 00:00 UTC as local time: the creation time of a message that has none.
    [[nodiscard]] static ChatDateTime localEpoch();

    friend bool operator==(const ChatDateTime &a, const ChatDateTime &b)
    {
        return a.isValid() == b.isValid() && (!a.isValid() || a.toMicrosSinceEpoch() == b.toMicrosSinceEpoch());
    }
    friend bool operator<(const ChatDateTime &a, const ChatDateTime &b) { return a.toMicrosSinceEpoch() < b.toMicrosSinceEpoch(); }
};

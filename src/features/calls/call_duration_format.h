#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

// Reading and writing call lengths, for the call card, the call history, the in-call screen and
// the minimised call. Pure.

// Whole seconds from a duration as the service writes it: an integer of at least 0, a real
// number rounded half away from zero, or a text read as such a number (else the integer before
// its first ".", so "12.x" gives 12). None when absent, negative, infinite or unreadable.
[[nodiscard]] std::optional<qint64> parseCallDurationSeconds(const QJsonValue &value);

// "MM:SS" under an hour, "HH:MM:SS" from an hour (the hours may grow beyond two digits).
[[nodiscard]] QString formatCallDurationHms(qint64 seconds);

// "" under 1 s, "59s" under a minute, else minutes (never capped) and two-digit seconds: "1:05",
// "62:05".
[[nodiscard]] QString formatCallDurationLabel(qint64 seconds);

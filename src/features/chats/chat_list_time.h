#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

// The time a chat-list row shows for its last message, by calendar date in local time: the
// hour and minute today (ClockTime::hourAndMinute), "Yesterday", the abbreviated weekday within the last seven
// days, else the short date ("3/14/26"). A row without a last message shows the current time.
namespace ChatListTime {
[[nodiscard]] QString format(const std::optional<QDateTime> &at, const QDateTime &now, const QLocale &locale = QLocale());
}

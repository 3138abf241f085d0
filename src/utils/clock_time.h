#pragma once

#include <QLocale>
#include <QString>
#include <QTime>

// The time of day as every screen shows it (message bubbles, the chat list, the media viewer):
// hour and minute in the locale's own order and clock (24-hour or 12-hour with its marker),
// without seconds.
namespace ClockTime {
[[nodiscard]] QString hourAndMinute(const QTime &time, const QLocale &locale = QLocale());
}

#pragma once

#include <QDateTime>
#include <QString>

// What follows "Last seen " for a time `seen`, told at `now` (both turned to local time):
// "just now" under a minute (also for a time ahead), "N minute(s) ago" under an hour, then by
// calendar days "today at", "yesterday at" or the weekday " at " a 12-hour time ("12:05 AM"),
// and from 7 days on the date as day/month/year without leading zeros.
[[nodiscard]] QString formatLastSeen(const QDateTime &seen, const QDateTime &now);

#pragma once

#include "features/calls/call_records.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

// The call history by calendar day, as the calls tab lists it. Pure.

struct CallLogDay {
    QString label; // "Today", "Yesterday" or "Monday, December 14"
    QList<CallLog> logs;
};

// The heading of a call made at `createdAt`, read as a date in `zone`: "Today" for the date of
// `now` there, "Yesterday" for the date 24 hours before that day's midnight, else the weekday,
// month and day in the default locale (no year). The service sends UTC, so the date is taken in
// the user's zone first: a call at 00:30 local time belongs to that day, not to the day before.
[[nodiscard]] QString callLogDayLabel(const QDateTime &createdAt, const QDateTime &now, const QTimeZone &zone);

// The records that show a row (one with a group id, a group or another user), grouped under
// their day labels. Groups keep the order in which their label first appears, and records keep
// the service's order within a group, also when records of one day are not adjacent.
[[nodiscard]] QList<CallLogDay> groupCallLogsByDay(const QList<CallLog> &logs, const QDateTime &now, const QTimeZone &zone);

// A record with nothing to name: no group id, no group and no other user. It shows no row and
// cannot be called back.
[[nodiscard]] bool callLogNamesNobody(const CallLog &log);

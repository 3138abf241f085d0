#include "features/calls/call_log_days.h"

#include <QLocale>

#include <algorithm>

QString callLogDayLabel(const QDateTime &createdAt, const QDateTime &now, const QTimeZone &zone)
{
    const QDateTime local = createdAt.toTimeZone(zone);
    const QDate today = now.toTimeZone(zone).date();
    const QDate date = local.date();
    if (date == today)
        return QStringLiteral("Today");
    // 24 hours back from today's midnight: on the day clocks go back this is still yesterday's
    // date, and on the day they go forward it lands an hour into it.
    const QDate yesterday = QDateTime(today, QTime(0, 0), zone).addSecs(-24 * 3600).date();
    if (date == yesterday)
        return QStringLiteral("Yesterday");
    return QLocale().toString(date, QStringLiteral("dddd, MMMM d"));
}

bool callLogNamesNobody(const CallLog &log)
{
    return !log.groupId && !log.group && !log.otherUser;
}

QList<CallLogDay> groupCallLogsByDay(const QList<CallLog> &logs, const QDateTime &now, const QTimeZone &zone)
{
    QList<CallLogDay> days;
    for (const CallLog &log : logs) {
        if (callLogNamesNobody(log))
            continue;
        const QString label = callLogDayLabel(log.createdAt, now, zone);
        auto day = std::find_if(days.begin(), days.end(), [&label](const CallLogDay &d) { return d.label == label; });
        if (day == days.end())
            days.append(CallLogDay{label, {log}});
        else
            day->logs.append(log);
    }
    return days;
}

/*
 * Turns the time a user was last seen into a phrase, trying elapsed minutes first, then calendar
 * days, then a plain date.
 */
#include "features/contacts/ui/last_seen_text.h"

#include <QLocale>

namespace {

QString twelveHourTime(const QTime &time)
{
    // Hours 0 and 12 both show as 12: 00:05 gives "12:05 AM", 13:07 gives "1:07 PM".
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QStringLiteral("%1:%2 %3").arg(hour).arg(time.minute(), 2, 10, QLatin1Char('0')).arg(time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

} // namespace

QString formatLastSeen(const QDateTime &seen, const QDateTime &now)
{
    const QDateTime local = seen.toLocalTime();
    const QDateTime localNow = now.toLocalTime();
    const qint64 minutes = local.secsTo(localNow) / 60;
    if (minutes < 1)
        return QStringLiteral("just now");
    if (minutes < 60)
        return QStringLiteral("%1 %2 ago").arg(minutes).arg(minutes == 1 ? QStringLiteral("minute") : QStringLiteral("minutes"));
    // Counts midnights passed, not spans of 24 hours: seen at 23:30 and asked at 00:45 is 75
    // minutes but already "yesterday at 11:30 PM".
    const qint64 days = local.date().daysTo(localNow.date());
    const QString at = QStringLiteral(" at ") + twelveHourTime(local.time());
    if (days == 0)
        return QStringLiteral("today") + at;
    if (days == 1)
        return QStringLiteral("yesterday") + at;
    if (days < 7)
        return QLocale::c().dayName(local.date().dayOfWeek(), QLocale::LongFormat) + at;
    return QStringLiteral("%1/%2/%3").arg(local.date().day()).arg(local.date().month()).arg(local.date().year());
}

/*
 * Picks a chat row's time label by testing from today backwards, each test relying on the earlier
 * ones having failed.
 */
#include "features/chats/chat_list_time.h"

#include "utils/clock_time.h"

namespace ChatListTime {

QString format(const std::optional<QDateTime> &at, const QDateTime &now, const QLocale &locale)
{
    const QDateTime local = (at && at->isValid() ? *at : now).toLocalTime();
    const QDateTime localNow = now.toLocalTime();
    const QDate day = local.date();
    const QDate today = localNow.date();
    if (day == today)
        return ClockTime::hourAndMinute(local.time(), locale);
    if (day == today.addDays(-1))
        return QStringLiteral("Yesterday");
    // Seven whole days, counted on the clock rather than the calendar.
    if (local.msecsTo(localNow) >= qint64(7) * 24 * 60 * 60 * 1000)
        return locale.toString(day, QStringLiteral("M/d/yy"));
    // On a Monday at 10:00, last Monday 11:00 still gives the weekday, last Monday 09:00 the date.
    return locale.toString(day, QStringLiteral("ddd"));
}

} // namespace ChatListTime

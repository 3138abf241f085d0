#include "features/chats/chat_list_time.h"

#include <QHash>
#include <QRegularExpression>

namespace ChatListTime {

QString format(const std::optional<QDateTime> &at, const QDateTime &now, const QLocale &locale)
{
    const QDateTime local = (at && at->isValid() ? *at : now).toLocalTime();
    const QDateTime localNow = now.toLocalTime();
    const QDate day = local.date();
    const QDate today = localNow.date();
    if (day == today)
        return hourAndMinute(local.time(), locale);
    if (day == today.addDays(-1))
        return QStringLiteral("Yesterday");
    // Seven whole days, counted on the clock rather than the calendar.
    if (local.msecsTo(localNow) >= qint64(7) * 24 * 60 * 60 * 1000)
        return locale.toString(day, QStringLiteral("M/d/yy"));
    return locale.toString(day, QStringLiteral("ddd"));
}

QString hourAndMinute(const QTime &time, const QLocale &locale)
{
    // The locale's short time form without seconds: some locales, C among them, put seconds in it.
    // Worked out once per locale: every message on screen shows a time, and asking the system
    // locale for its form is slow.
    thread_local QHash<QString, QString> formats;
    auto it = formats.constFind(locale.name());
    if (it == formats.constEnd()) {
        static const QRegularExpression seconds(QStringLiteral("[:.]?s+"));
        QString format = locale.timeFormat(QLocale::ShortFormat);
        format.remove(seconds);
        it = formats.insert(locale.name(), format.trimmed());
    }
    return locale.toString(time, *it);
}

} // namespace ChatListTime

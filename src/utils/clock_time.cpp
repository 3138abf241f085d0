#include "utils/clock_time.h"

#include <QHash>
#include <QRegularExpression>

namespace ClockTime {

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

} // namespace ClockTime

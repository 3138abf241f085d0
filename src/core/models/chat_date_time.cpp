/*
 * Converts between ISO 8601 text and a time split into QDateTime's milliseconds and the 0 to 999
 * microseconds beyond them. Text with a zone is shifted to UTC, and text without one stays local
 * wall time. Writing adds "Z" only for UTC, which keeps that difference.
 */
#include "core/models/chat_date_time.h"

#include <QRegularExpression>

QString ChatDateTime::toIsoString() const
{
    if (!dateTime.isValid())
        return {};
    QString text = dateTime.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // Padded to three digits, as they continue the fraction: 123 ms and 7 µs give ".123007".
    if (subMillisMicros != 0)
        text += QStringLiteral("%1").arg(subMillisMicros, 3, 10, QLatin1Char('0'));
    if (isUtc())
        text += u'Z';
    return text;
}

std::optional<ChatDateTime> ChatDateTime::parse(const QString &text)
{
    // The year group gives digits back when needed, so "20240301" still splits into 2024, 03 and
    // 01. A zone is accepted only after a time.
    static const QRegularExpression iso(QStringLiteral(
        "^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)"                       // date
        "(?:[T ](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?" // time
        "\\s?(Z|z|[+-]\\d\\d(?::?\\d\\d)?)?)?$"));                   // zone
    const QRegularExpressionMatch m = iso.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    // Brings the fraction to six digits: "5" becomes 500000, thus 500 ms, and "1234567" is cut to
    // 123456, thus 123 ms and 456 µs, without rounding.
    QString fraction = m.captured(7).left(6);
    fraction = fraction.leftJustified(6, u'0');
    const int micros = fraction.toInt();
    // Groups that did not match are empty and read as 0, so a date alone means midnight.
    const int hour = m.captured(4).toInt();
    const int minute = m.captured(5).toInt();
    const int second = m.captured(6).toInt();
    const QTime time(hour, minute, second, micros / 1000);
    if (!time.isValid())
        return std::nullopt;
    const QString zone = m.captured(8);
    if (zone.isEmpty())
        return ChatDateTime(QDateTime(date, time, Qt::LocalTime), micros % 1000);
    QDateTime utc(date, time, Qt::UTC);
    if (zone.compare(QLatin1String("Z"), Qt::CaseInsensitive) != 0) {
        const QString digits = QString(zone).remove(u':');
        const int sign = digits.startsWith(u'-') ? -1 : 1;
        const int offsetHours = digits.mid(1, 2).toInt();
        const int offsetMinutes = digits.size() > 3 ? digits.mid(3, 2).toInt() : 0;
        if (offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        // Local time is ahead of UTC for a positive offset, so it is subtracted: 10:15+02:00
        // becomes 08:15 UTC.
        utc = utc.addSecs(-sign * (offsetHours * 3600 + offsetMinutes * 60));
    }
    return ChatDateTime(utc, micros % 1000);
}

std::optional<ChatDateTime> ChatDateTime::parse(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return parse(value.toString());
}

ChatDateTime ChatDateTime::localEpoch()
{
    return ChatDateTime(QDateTime::fromMSecsSinceEpoch(0).toLocalTime());
}

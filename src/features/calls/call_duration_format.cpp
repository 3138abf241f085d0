/*
 * Reads call durations through the call card's own parser and writes them as a padded clock or a
 * short label.
 */
#include "features/calls/call_duration_format.h"

#include "core/models/message_parts.h"

#include <QJsonObject>

std::optional<qint64> parseCallDurationSeconds(const QJsonValue &value)
{
    // The call card reads its "duration" by the same rules; one reader keeps them from drifting.
    return CallCard::fromJson(QJsonObject{{QStringLiteral("duration"), value}}).durationSeconds;
}

QString formatCallDurationHms(qint64 seconds)
{
    // A negative length shows as "00:00".
    const qint64 total = std::max<qint64>(0, seconds);
    const QString minutesAndSeconds = QStringLiteral("%1:%2").arg((total / 60) % 60, 2, 10, QLatin1Char('0')).arg(total % 60, 2, 10, QLatin1Char('0'));
    if (total < 3600)
        return minutesAndSeconds;
    // 3725 s gives 3725 / 3600 = 1 hour and "02:05" for the rest, so "01:02:05".
    return QStringLiteral("%1:").arg(total / 3600, 2, 10, QLatin1Char('0')) + minutesAndSeconds;
}

QString formatCallDurationLabel(qint64 seconds)
{
    if (seconds < 1)
        return {};
    if (seconds < 60)
        return QString::number(seconds) + QLatin1Char('s');
    // Minutes are not wrapped at 60 here: 3725 s gives "62:05".
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

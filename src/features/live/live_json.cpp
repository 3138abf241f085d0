/*
 * Reads JSON scalars loosely: a value becomes text first, and integers are parsed from that text,
 * so 12 and "12" agree.
 */
#include "features/live/live_json.h"

#include <cmath>

std::optional<QString> liveJsonText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Below this bound a double holds whole numbers exactly. Without the branch, 1234567 would
        // be written "1.23457e+06" and fail as an integer.
        if (std::trunc(number) == number && std::abs(number) < 9.0e15)
            return QString::number(static_cast<qint64>(number));
        return QString::number(number);
    }
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return std::nullopt;
}

std::optional<qint64> liveJsonInteger(const QJsonValue &value)
{
    const std::optional<QString> text = liveJsonText(value);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 number = text->toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

/*
 * Reads single keys of a JSON object and throws through fail as soon as a value has another form
 * than the one asked for. The local helpers exactInt and isoDateTime return none instead of
 * throwing, and the require functions turn that into a failure naming the key. The optional
 * functions let null or a missing key through first, then hold a present value to the same
 * strictness.
 */
#include "core/json/strict_json.h"

#include "core/async/exceptions.h"
#include "core/json/json_reader.h"

#include <cmath>

namespace StrictJson {

namespace {

[[noreturn]] void fail(const QString &key, const char *form)
{
    throw CorvessaException(QStringLiteral("%1 is missing or not %2").arg(key, QLatin1String(form)));
}

bool absent(const QJsonValue &value)
{
    return value.isNull() || value.isUndefined();
}

std::optional<qint64> exactInt(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // 3.0 passes as 3, while 3.5 gives none. The bound lies just below 2^53, about 9.007e15, up to
    // which a double holds every whole number exactly.
    if (!std::isfinite(d) || std::trunc(d) != d || std::abs(d) > 9.0e15)
        return std::nullopt;
    return value.toInteger();
}

// Json's date reader also takes numbers and numeric texts: here only a date-time text counts.
std::optional<QDateTime> isoDateTime(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    bool numeric = false;
    (void)value.toString().trimmed().toDouble(&numeric);
    // A text such as "1700000000" parses as a number and gives none, even with spaces around it.
    return numeric ? std::nullopt : Json::toDateTime(value);
}

} // namespace

qint64 requireInt(const QJsonObject &object, const QString &key)
{
    // A missing key reads as Undefined, which is not a number, so it fails too.
    const std::optional<qint64> value = exactInt(object.value(key));
    if (!value)
        fail(key, "an integer");
    return *value;
}

std::optional<qint64> optionalInt(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (absent(value))
        return std::nullopt;
    return requireInt(object, key);
}

QString requireText(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        fail(key, "a text");
    return value.toString();
}

std::optional<bool> optionalBool(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (absent(value))
        return std::nullopt;
    if (!value.isBool())
        fail(key, "true or false");
    return value.toBool();
}

QDateTime requireDateTime(const QJsonObject &object, const QString &key)
{
    const std::optional<QDateTime> value = isoDateTime(object.value(key));
    if (!value)
        fail(key, "a date-time");
    return *value;
}

std::optional<QDateTime> optionalDateTime(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (absent(value))
        return std::nullopt;
    return requireDateTime(object, key);
}

} // namespace StrictJson

/*
 * Reads values from JSON objects in two ways. The lenient readers convert what they can and return
 * nothing for the rest, while the require functions accept a single kind and throw
 * ChatFormatException for another. Both treat a missing member and an explicit null alike, as no
 * value.
 */
#include "core/models/chat_json.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace ChatJson {

bool present(const QJsonObject &o, const QString &key)
{
    const auto it = o.constFind(key);
    return it != o.constEnd() && !it->isNull() && !it->isUndefined();
}

// The order of the keys is their precedence, and a null under an early key does not hide a later
// one. The Undefined result reads as no value in the lenient readers.
QJsonValue firstPresent(const QJsonObject &o, std::initializer_list<QString> keys)
{
    for (const QString &key : keys) {
        if (present(o, key))
            return o.value(key);
    }
    return QJsonValue(QJsonValue::Undefined);
}

// Judges the value, not the spelling: 3.0 counts as an integer, 3.5 does not.
bool isInteger(const QJsonValue &v)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    return std::isfinite(d) && std::trunc(d) == d && std::abs(d) < 9.3e18;
}

// Text goes through a decimal parse after trimming, so " 42 " gives 42. The number 4.5 and the
// text "4.5" both give nothing, as does a boolean.
std::optional<qint64> intOrNumericText(const QJsonValue &v)
{
    if (isInteger(v))
        return static_cast<qint64>(v.toDouble());
    const std::optional<QString> text = asText(v);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 parsed = text->trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(parsed) : std::nullopt;
}

// Cuts fractions toward zero, 4.7 to 4 and -4.7 to -4, but only for JSON numbers; the text "4.7"
// still gives nothing.
std::optional<qint64> lenientInt(const QJsonValue &v)
{
    if (v.isDouble() && std::isfinite(v.toDouble()) && std::abs(v.toDouble()) < 9.3e18)
        return static_cast<qint64>(std::trunc(v.toDouble()));
    return intOrNumericText(v);
}

std::optional<QString> asText(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double:
        // Whole numbers are printed as integers because the double form keeps six significant
        // digits: 1234567 would become "1.23457e+06".
        if (isInteger(v))
            return QString::number(static_cast<qint64>(v.toDouble()));
        return QString::number(v.toDouble());
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    default:
        return std::nullopt;
    }
}

bool isTrue(const QJsonValue &v)
{
    return v.isBool() && v.toBool();
}

bool isTrueOr1(const QJsonValue &v)
{
    return isTrue(v) || (v.isDouble() && v.toDouble() == 1.0);
}

namespace {
// Being noreturn, it lets the callers read the value right after the check without a branch of
// their own.
[[noreturn]] void wrongKind(const QString &key, const char *expected)
{
    throw ChatFormatException(QStringLiteral("\"%1\" is not %2").arg(key, QLatin1String(expected)));
}
} // namespace

// An empty text is a value and is returned as such; only a missing or null member gives none.
std::optional<QString> requireText(const QJsonObject &o, const QString &key)
{
    if (!present(o, key))
        return std::nullopt;
    const QJsonValue v = o.value(key);
    if (!v.isString())
        wrongKind(key, "a text");
    return v.toString();
}

// 5 and 5.0 pass, while 5.5 and the text "5" throw.
std::optional<qint64> requireInteger(const QJsonObject &o, const QString &key)
{
    if (!present(o, key))
        return std::nullopt;
    const QJsonValue v = o.value(key);
    if (!isInteger(v))
        wrongKind(key, "an integer");
    return static_cast<qint64>(v.toDouble());
}

// The numbers 0 and 1 throw here, unlike in isTrueOr1(), which takes 1 as true.
std::optional<bool> requireBool(const QJsonObject &o, const QString &key)
{
    if (!present(o, key))
        return std::nullopt;
    const QJsonValue v = o.value(key);
    if (!v.isBool())
        wrongKind(key, "a boolean");
    return v.toBool();
}

std::optional<QJsonObject> requireObject(const QJsonObject &o, const QString &key)
{
    if (!present(o, key))
        return std::nullopt;
    const QJsonValue v = o.value(key);
    if (!v.isObject())
        wrongKind(key, "an object");
    return v.toObject();
}

} // namespace ChatJson

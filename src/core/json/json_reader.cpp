/*
 * Turns JSON members and QVariants into typed optionals, with none for what is missing or cannot
 * be converted. The functions differ in strictness: the to… group converts between text, numbers
 * and booleans, while the require… group takes only the right JSON kind and throws
 * JsonFormatException for another. The require… overloads on an object look the member up, and
 * those for text, integers and booleans pass it to the overload on a value. No function changes
 * shared state, so they can be called in any order.
 */
#include "core/json/json_reader.h"

#include "core/json/json_member_reader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace Json {

QString kindName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("Null");
    case QJsonValue::Bool: return QStringLiteral("bool");
    case QJsonValue::Double: return QStringLiteral("num");
    case QJsonValue::String: return QStringLiteral("String");
    case QJsonValue::Array: return QStringLiteral("List");
    case QJsonValue::Object: return QStringLiteral("Map");
    default: return QStringLiteral("Undefined");
    }
}

QString camelCase(const QString &snakeKey)
{
    QString out;
    out.reserve(snakeKey.size());
    bool upper = false;
    for (const QChar c : snakeKey) {
        if (c == u'_') {
            // An underscore is dropped and raises the next letter, but leading ones raise nothing:
            // "other_user_id" gives "otherUserId" and "_id" gives "id".
            upper = !out.isEmpty();
            continue;
        }
        out.append(upper ? c.toUpper() : c);
        upper = false;
    }
    return out;
}

QJsonValue field(const QJsonObject &object, const QString &key)
{
    auto it = object.constFind(key);
    // The exact spelling wins even when its value is null; the camelCase form is tried only when
    // the key is absent.
    if (it != object.constEnd())
        return *it;
    const QString camel = camelCase(key);
    if (camel != key) {
        it = object.constFind(camel);
        if (it != object.constEnd())
            return *it;
    }
    return QJsonValue(QJsonValue::Undefined);
}

QJsonValue unwrapData(const QJsonValue &value)
{
    if (value.isObject()) {
        const QJsonObject o = value.toObject();
        const auto it = o.constFind(QStringLiteral("data"));
        // A scalar or null "data" is an ordinary member, so {"data": 5} comes back whole. Only one
        // level is unwrapped.
        if (it != o.constEnd() && (it->isObject() || it->isArray()))
            return *it;
    }
    return value;
}

QJsonObject unwrapDataObject(const QJsonValue &value)
{
    // An array, whether bare or under "data", becomes an empty object here.
    return unwrapData(value).toObject();
}

std::optional<qint64> toInt(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        // 9.0e15 lies below 2^53 (about 9.007e15), so whole numbers within the bound are exact in
        // a double.
        if (!std::isfinite(d) || std::abs(d) > 9.0e15)
            return std::nullopt;
        return static_cast<qint64>(std::trunc(d));
    }
    if (value.isString()) {
        const QString s = value.toString().trimmed();
        bool ok = false;
        // Whole-number text is read directly, which keeps its digits exact over the full qint64
        // range; only then is a double tried, so "12.7" gives 12 and "1e3" gives 1000.
        const qint64 i = s.toLongLong(&ok);
        if (ok)
            return i;
        const double d = s.toDouble(&ok);
        if (ok && std::isfinite(d) && std::abs(d) <= 9.0e15)
            return static_cast<qint64>(std::trunc(d));
    }
    return std::nullopt;
}

std::optional<double> toDouble(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        const double d = value.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(d))
            return d;
    }
    return std::nullopt;
}

std::optional<bool> toBool(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (d == 1.0)
            return true;
        if (d == 0.0)
            return false;
        return std::nullopt;
    }
    if (value.isString()) {
        const QString s = value.toString().trimmed().toLower();
        if (s == u"true" || s == u"1")
            return true;
        if (s == u"false" || s == u"0")
            return false;
    }
    return std::nullopt;
}

std::optional<QString> toString(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Whole numbers go through qint64 because QString::number on a double keeps six
        // significant digits: 1234567 would become "1.23457e+06".
        if (std::trunc(d) == d && std::abs(d) < 9.0e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d);
    }
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return std::nullopt;
}

std::optional<QDateTime> toDateTime(const QJsonValue &value)
{
    if (value.isDouble()) {
        // 1700000000 is multiplied to 1700000000000 ms, and 1700000000000 is kept as it is, so
        // both give the same instant.
        const double d = value.toDouble();
        // Values above 1e11 can only be milliseconds (year 5138 in seconds).
        const qint64 ms = std::abs(d) > 1e11 ? static_cast<qint64>(d) : static_cast<qint64>(d * 1000.0);
        return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
    }
    if (!value.isString())
        return std::nullopt;
    QString s = value.toString().trimmed();
    if (s.isEmpty())
        return std::nullopt;
    // A digit followed by "-" never appears in a number but opens every ISO date ("2024-"):
    // dates, the common case, skip the attempt to read a number.
    const bool isoDate = s.size() > 4 && s.at(4) == u'-' && s.at(3).isDigit();
    bool numeric = false;
    // Text that is wholly a number, such as "1700000000", counts as an epoch value and takes the
    // branch above. The recursion ends there, as it passes a number.
    const double d = isoDate ? 0.0 : s.toDouble(&numeric);
    if (numeric)
        return toDateTime(QJsonValue(d));
    // "2024-01-02 10:00:00" is the SQL form some endpoints still send.
    if (s.size() > 10 && s.at(10) == u' ')
        s[10] = u'T';
    QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!dt.isValid()) {
        // Qt reads at most three fraction digits; the service sends six.
        static const QRegularExpression micro(QStringLiteral("(\\.\\d{3})\\d+"));
        QString trimmed = s;
        trimmed.replace(micro, QStringLiteral("\\1"));
        dt = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    }
    if (!dt.isValid())
        return std::nullopt;
    return dt;
}

QJsonObject parseObject(const QByteArray &text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    return doc.isObject() ? doc.object() : QJsonObject();
}


bool present(const QJsonObject &o, const QString &key)
{
    const auto it = o.constFind(key);
    return it != o.constEnd() && !it->isNull() && !it->isUndefined();
}

// The order of keys is their priority. Zero, false and empty text count as present: {"a": null,
// "b": 0} with keys a, b gives 0.
QJsonValue firstPresent(const QJsonObject &o, std::initializer_list<QString> keys)
{
    for (const QString &key : keys) {
        if (present(o, key))
            return o.value(key);
    }
    return QJsonValue(QJsonValue::Undefined);
}

std::optional<QJsonValue> firstPresent(std::initializer_list<QJsonValue> candidates)
{
    for (const QJsonValue &v : candidates)
        if (!v.isUndefined() && !v.isNull())
            return v;
    return std::nullopt;
}

namespace {
// Whether `d` converts to a qint64: [-2^63, 2^63). Converting anything outside is undefined.
bool fitsInInt64(double d)
{
    constexpr double kTwoTo63 = 9223372036854775808.0;
    // The upper bound is exclusive because the largest qint64, 2^63 - 1, has no exact double and
    // would round up to 2^63. NaN fails the comparisons and is refused too.
    return d >= -kTwoTo63 && d < kTwoTo63;
}
} // namespace

bool isInteger(const QJsonValue &v)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    // 3.0 passes and 3.5 does not; infinity is stopped by the range test, as trunc leaves it
    // unchanged.
    return fitsInInt64(d) && std::trunc(d) == d;
}

std::optional<qint64> intOrNumericText(const QJsonValue &v)
{
    if (isInteger(v))
        return static_cast<qint64>(v.toDouble());
    const std::optional<QString> text = asText(v);
    if (!text)
        return std::nullopt;
    bool ok = false;
    // Booleans and JSON structures reach this as text too and fail to parse, so they give none;
    // the text " 42 " gives 42.
    const qint64 parsed = text->trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(parsed) : std::nullopt;
}

std::optional<qint64> lenientInt(const QJsonValue &v)
{
    // Fractions are cut toward zero before the text route: 3.9 gives 3 and -3.9 gives -3. The text
    // "3.9" still gives none, unlike in toInt.
    if (v.isDouble() && fitsInInt64(v.toDouble()))
        return static_cast<qint64>(std::trunc(v.toDouble()));
    return intOrNumericText(v);
}

// Unlike toString, this also turns objects and arrays into text, as compact JSON. Only null and
// undefined give none.
std::optional<QString> asText(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double:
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
[[noreturn]] void wrongKind(const QString &key, const char *expected)
{
    throw JsonFormatException(QStringLiteral("\"%1\" is not %2").arg(key, QLatin1String(expected)));
}
} // namespace

std::optional<QString> requireText(const QJsonObject &o, const QString &key)
{
    // value() gives undefined for a missing key, which the overload turns into none. Unlike
    // field(), it does not try the camelCase spelling.
    return requireText(o.value(key), key);
}

std::optional<qint64> requireInteger(const QJsonObject &o, const QString &key)
{
    return requireInteger(o.value(key), key);
}

std::optional<bool> requireBool(const QJsonObject &o, const QString &key)
{
    return requireBool(o.value(key), key);
}

std::optional<QString> requireText(const QJsonValue &member, const QString &key)
{
    if (member.isNull() || member.isUndefined())
        return std::nullopt;
    if (!member.isString())
        wrongKind(key, "a text");
    return member.toString();
}

std::optional<qint64> requireInteger(const QJsonValue &member, const QString &key)
{
    if (member.isNull() || member.isUndefined())
        return std::nullopt;
    if (!isInteger(member))
        wrongKind(key, "an integer");
    // isInteger has checked the range, so the cast is defined. 3.0 is accepted, while the text "3"
    // throws.
    return static_cast<qint64>(member.toDouble());
}

std::optional<bool> requireBool(const QJsonValue &member, const QString &key)
{
    if (member.isNull() || member.isUndefined())
        return std::nullopt;
    if (!member.isBool())
        wrongKind(key, "a boolean");
    return member.toBool();
}

std::optional<QJsonObject> requireObject(const QJsonObject &o, const QString &key)
{
    // Without this test a null member would be reported as a wrong kind.
    if (!present(o, key))
        return std::nullopt;
    const QJsonValue v = o.value(key);
    if (!v.isObject())
        wrongKind(key, "an object");
    return v.toObject();
}


std::optional<qint64> asInt(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // 9.0e18 is below 2^63 (about 9.22e18), so the cast that follows stays in range.
        if (!std::isfinite(d) || std::abs(d) > 9.0e18)
            return std::nullopt;
        return static_cast<qint64>(std::trunc(d));
    }
    default:
        break;
    }
    // Other types go by their text: "42" gives 42, while "3.5" and a bool give none.
    bool ok = false;
    const qint64 parsed = value.toString().toLongLong(&ok);
    return ok ? std::optional<qint64>(parsed) : std::nullopt;
}

std::optional<bool> asBool(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        // A non-zero number is true here, so 2 is true where toBool gives none.
        return value.toDouble() != 0;
    case QMetaType::QString: {
        // The text is not trimmed, so " true " gives none, unlike in toBool.
        const QString text = value.toString().toLower();
        if (text == QStringLiteral("true") || text == QStringLiteral("1"))
            return true;
        if (text == QStringLiteral("false") || text == QStringLiteral("0"))
            return false;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<QString> asText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toString();
}

} // namespace Json

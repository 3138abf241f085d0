#pragma once

#include "core/async/exceptions.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>

#include <initializer_list>
#include <optional>

// Raised by the readers that check a key's kind (require…), for JSON a record cannot be read from
// (a key of the wrong kind). Callers decide whether to skip the record or fall back.
class JsonFormatException : public CorvessaException {
public:
    using CorvessaException::CorvessaException;
};

// Tolerant readers for the service's JSON. An id or a count may arrive as an integer, a double
// or a numeric text; keys are snake_case, with a camelCase spelling accepted as a fallback; a
// payload may be wrapped in "data". None of these throw: what cannot be read is absent.
namespace Json {

// "user_id" -> "userId".
QString camelCase(const QString &snakeKey);

// The kind of `value` as the failure texts name it: "Null", "bool", "num", "String", "List",
// "Map" or "Undefined".
QString kindName(const QJsonValue &value);

// The value under `key`, else under its camelCase spelling; Undefined when neither is present.
QJsonValue field(const QJsonObject &object, const QString &key);

// The payload inside {"data": …} when the value is such a wrapper, else the value itself.
QJsonValue unwrapData(const QJsonValue &value);
QJsonObject unwrapDataObject(const QJsonValue &value);

std::optional<qint64> toInt(const QJsonValue &value);
std::optional<double> toDouble(const QJsonValue &value);
// true/false, 1/0, "true"/"false", "1"/"0" (any case); anything else is absent.
std::optional<bool> toBool(const QJsonValue &value);
// Text as is; numbers are written without a fraction when whole; null and undefined are absent.
std::optional<QString> toString(const QJsonValue &value);
// ISO 8601 text (fraction digits kept to the millisecond), or seconds / milliseconds since 1970.
std::optional<QDateTime> toDateTime(const QJsonValue &value);

inline std::optional<qint64> intField(const QJsonObject &o, const QString &key) { return toInt(field(o, key)); }
inline std::optional<double> doubleField(const QJsonObject &o, const QString &key) { return toDouble(field(o, key)); }
inline std::optional<bool> boolField(const QJsonObject &o, const QString &key) { return toBool(field(o, key)); }
inline std::optional<QString> stringField(const QJsonObject &o, const QString &key) { return toString(field(o, key)); }
inline std::optional<QDateTime> dateTimeField(const QJsonObject &o, const QString &key) { return toDateTime(field(o, key)); }
inline QJsonObject objectField(const QJsonObject &o, const QString &key) { return field(o, key).toObject(); }
inline QJsonArray arrayField(const QJsonObject &o, const QString &key) { return field(o, key).toArray(); }

// Parses a JSON text into an object; an empty object for anything that is not one.
QJsonObject parseObject(const QByteArray &text);

// The rules of the chat records. "Present" means the key exists with a non-null value; null
// counts as absent everywhere. Keys are read as given (no camelCase fallback).
[[nodiscard]] bool present(const QJsonObject &o, const QString &key);
// The value of the first present key, or Undefined.
[[nodiscard]] QJsonValue firstPresent(const QJsonObject &o, std::initializer_list<QString> keys);
// The first value that is neither undefined nor null, or none.
[[nodiscard]] std::optional<QJsonValue> firstPresent(std::initializer_list<QJsonValue> candidates);

// A JSON number without a fraction.
[[nodiscard]] bool isInteger(const QJsonValue &v);
// An integer unchanged; anything else turned into text and parsed as a decimal integer ("3" gives
// 3; 3.5 and "x" give none).
[[nodiscard]] std::optional<qint64> intOrNumericText(const QJsonValue &v);
// An integer unchanged, another number truncated, anything else parsed from its text.
[[nodiscard]] std::optional<qint64> lenientInt(const QJsonValue &v);
// Any value as text (objects and lists as compact JSON); none for null/absent.
[[nodiscard]] std::optional<QString> asText(const QJsonValue &v);
// The boolean true only.
[[nodiscard]] bool isTrue(const QJsonValue &v);
// The boolean true or the integer 1.
[[nodiscard]] bool isTrueOr1(const QJsonValue &v);

// Type-checked reads: none when absent, the value when of the right kind, else a
// JsonFormatException naming the key.
[[nodiscard]] std::optional<QString> requireText(const QJsonObject &o, const QString &key);
[[nodiscard]] std::optional<qint64> requireInteger(const QJsonObject &o, const QString &key);
[[nodiscard]] std::optional<bool> requireBool(const QJsonObject &o, const QString &key);
[[nodiscard]] std::optional<QJsonObject> requireObject(const QJsonObject &o, const QString &key);

[[nodiscard]] inline std::optional<QJsonObject> objectIfObject(const QJsonValue &v)
{
    return v.isObject() ? std::optional<QJsonObject>(v.toObject()) : std::nullopt;
}

// The same tolerance for values that arrive as QVariant (realtime payloads, toast payloads).
// An integer unchanged, another number truncated, text parsed as a decimal integer; else none.
[[nodiscard]] std::optional<qint64> asInt(const QVariant &value);
// A bool unchanged, a number on unless 0, "true"/"1" on and "false"/"0" off (any case); else none.
[[nodiscard]] std::optional<bool> asBool(const QVariant &value);
// The value as text, none when missing or null.
[[nodiscard]] std::optional<QString> asText(const QVariant &value);
[[nodiscard]] inline bool isMap(const QVariant &value) { return value.typeId() == QMetaType::QVariantMap; }

} // namespace Json

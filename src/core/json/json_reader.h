#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// Tolerant readers for the service's JSON. An id or a count may arrive as an integer, a double
// or a numeric text; keys are snake_case, with a camelCase spelling accepted as a fallback; a
// payload may be wrapped in "data". None of these throw: what cannot be read is absent.
namespace Json {

// "user_id" -> "userId".
QString camelCase(const QString &snakeKey);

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

} // namespace Json

#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// Strict readers, the counterpart of Json's tolerant ones for records whose every field must
// have its documented form (an id given as text is a fault there, not a spelling). Each throws
// CorvessaException "<key> is missing or not <form>" when the value has another form.
namespace StrictJson {

// A JSON number without a fraction, within 64 bits; never a text.
qint64 requireInt(const QJsonObject &object, const QString &key);
// Null or missing gives none.
std::optional<qint64> optionalInt(const QJsonObject &object, const QString &key);
// A JSON string (it may be empty).
QString requireText(const QJsonObject &object, const QString &key);
// A JSON bool; null or missing gives none.
std::optional<bool> optionalBool(const QJsonObject &object, const QString &key);
// An ISO 8601 date-time text.
QDateTime requireDateTime(const QJsonObject &object, const QString &key);
// Null or missing gives none.
std::optional<QDateTime> optionalDateTime(const QJsonObject &object, const QString &key);

} // namespace StrictJson

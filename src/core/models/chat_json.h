#pragma once

#include "core/async/exceptions.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// Raised by the chat record readers for JSON they cannot read (a required key missing, a key of
// the wrong kind). Callers decide whether to skip the record or fall back.
class ChatFormatException : public CorvessaException {
public:
    using CorvessaException::CorvessaException;
};

// The reading rules shared by the chat records. "Present" means the key exists with a non-null
// value; null counts as absent everywhere.
namespace ChatJson {

[[nodiscard]] bool present(const QJsonObject &o, const QString &key);
// The value of the first present key, or Undefined.
[[nodiscard]] QJsonValue firstPresent(const QJsonObject &o, std::initializer_list<QString> keys);

// A JSON number without a fraction.
[[nodiscard]] bool isInteger(const QJsonValue &v);
// An integer unchanged; anything else turned into text and parsed as a decimal integer.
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
// ChatFormatException naming the key.
[[nodiscard]] std::optional<QString> requireText(const QJsonObject &o, const QString &key);
[[nodiscard]] std::optional<qint64> requireInteger(const QJsonObject &o, const QString &key);
[[nodiscard]] std::optional<bool> requireBool(const QJsonObject &o, const QString &key);
[[nodiscard]] std::optional<QJsonObject> requireObject(const QJsonObject &o, const QString &key);

[[nodiscard]] inline std::optional<QJsonObject> objectIfObject(const QJsonValue &v)
{
    return v.isObject() ? std::optional<QJsonObject>(v.toObject()) : std::nullopt;
}

} // namespace ChatJson

#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

// The type-checked reads of json_reader.h (require…) for a member already looked up, such as one
// read straight from an event's text: none when it is absent or null, the value when of the right
// kind, else a JsonFormatException naming `key`.
namespace Json {

[[nodiscard]] std::optional<QString> requireText(const QJsonValue &member, const QString &key);
[[nodiscard]] std::optional<qint64> requireInteger(const QJsonValue &member, const QString &key);
[[nodiscard]] std::optional<bool> requireBool(const QJsonValue &member, const QString &key);

} // namespace Json

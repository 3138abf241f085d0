#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

// The "text form" the live endpoints and room events are read with: a text as it stands, a whole
// number in decimal, any other number as Qt writes it, a boolean as "true" or "false"; null,
// absent, lists and objects have none.
[[nodiscard]] std::optional<QString> liveJsonText(const QJsonValue &value);

// A decimal integer from an integer or its text form; none for anything else ("5.5", "12a", null).
[[nodiscard]] std::optional<qint64> liveJsonInteger(const QJsonValue &value);

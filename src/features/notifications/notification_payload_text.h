#pragma once

#include <QVariantMap>

#include <optional>

// How the values of "key=value&…" pairs are taken.
enum class PayloadValues { asWritten, percentDecoded };

// A toast's payload text: a JSON object, else "key=value&…" pairs (a part without exactly one
// "=" is skipped); none when it is neither or holds nothing.
[[nodiscard]] std::optional<QVariantMap> parseNotificationPayloadText(const QString &text, PayloadValues values);

#pragma once

#include <QString>

// A name as the conversation and group lists show it: lone surrogates dropped (as
// sanitizeDisplayText(text) does), then trimmed; `fallback` when nothing is left.
[[nodiscard]] QString sanitizeDisplayText(const QString &text, const QString &fallback);

#pragma once

#include <QString>

// A name as the conversation and group lists show it: cut to what one line holds (capLineText),
// lone surrogates dropped (as sanitizeDisplayText(text) does), then trimmed; `fallback` when
// nothing is left.
[[nodiscard]] QString sanitizeDisplayText(const QString &text, const QString &fallback);

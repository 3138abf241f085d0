#pragma once

#include <QString>

// The phone numbers phone login accepts: Ghanaian mobile numbers, written as "0" + 9 digits.
namespace PhoneMatcher {
// Keeps the digits, drops a leading "233" from a number of more than 10 digits, then one leading "0",
// keeps the last 9 digits when more remain; "0" + those digits when exactly 9 are left, else "".
[[nodiscard]] QString normalizeGhanaLoginPhone(const QString &text);
// True when the normalised form is "0" followed by 9 digits.
[[nodiscard]] bool isValidGhanaLoginPhone(const QString &text);
} // namespace PhoneMatcher

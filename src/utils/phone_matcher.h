#pragma once

#include <QString>
#include <QStringList>

// One way for the whole program to compare phone numbers that arrive in many shapes (with or
// without "+", the country code, a trunk "0", blanks, dashes, brackets), and the normalisation of
// the numbers phone login accepts: Ghanaian mobile numbers, written as "0" + 9 digits. Pure
// functions.
namespace PhoneMatcher {
// The decimal digits of `text`, in order; "" for none.
[[nodiscard]] QString normalize(const QString &text);
// The forms a number is compared by, in this order and without repeats or empty entries: the
// digits, the digits without leading zeros, the last 10 digits, the last 10 of the zero-stripped
// digits (the last two only when at least 10 digits are there).
[[nodiscard]] QStringList candidates(const QString &text);
// True when the two numbers share a candidate, or when a candidate of one ends with a candidate
// of the other and both have at least 8 digits (a number with a different or missing country
// code matches its local form). A number without digits matches nothing.
[[nodiscard]] bool matchesLoose(const QString &a, const QString &b);

// Keeps the digits, drops a leading "233" from a number of more than 10 digits, then one leading "0",
// keeps the last 9 digits when more remain; "0" + those digits when exactly 9 are left, else "".
[[nodiscard]] QString normalizeGhanaLoginPhone(const QString &text);
// True when the normalised form is "0" followed by 9 digits.
[[nodiscard]] bool isValidGhanaLoginPhone(const QString &text);
} // namespace PhoneMatcher

#pragma once

#include <QString>

// Phone numbers as call history and group information show them.
namespace PhoneFormatter {
// "+233 24 412 3456" for 12 digits starting with 233, "0244 123 456" for a 10-digit national
// number, "+1 (415) 555-2671" for a "+1" number of 11 digits; any other text comes back trimmed;
// blank input gives "".
[[nodiscard]] QString format(const QString &phone);
} // namespace PhoneFormatter

#pragma once

#include <QString>

#include <optional>

// The country a phone number belongs to, by its calling code, for the peer information card.
namespace PhoneCountry {
// "Ghana" for a 10-digit national number starting with "0"; otherwise the country of the longest
// known calling code the digits begin with; none when no code fits or there are no digits.
[[nodiscard]] std::optional<QString> fromPhone(const QString &phone);
// "Phone number from <country>", or "Phone number" when the country is unknown.
[[nodiscard]] QString phoneOriginLabel(const QString &phone);
} // namespace PhoneCountry

/*
 * Finds a country by matching the start of a number's digits against a fixed table of calling
 * codes, and builds a label from the result. PhoneMatcher reduces the number to digits first, so
 * blanks, brackets and a "+" play no part. The national form is settled before the table is
 * searched, because no code there begins with "0".
 */
#include "utils/phone_country.h"

#include "utils/phone_matcher.h"

#include <array>

namespace {

// One row of the table: the digits of a calling code without "+", and the name as UTF-16, ready to
// become a QString.
struct CallingCode {
    QLatin1StringView code;
    const char16_t *country;
};

// Shown to the user exactly so.
constexpr std::array<CallingCode, 46> kCallingCodes = {{
    {QLatin1StringView("233"), u"Ghana"},
    {QLatin1StringView("234"), u"Nigeria"},
    {QLatin1StringView("254"), u"Kenya"},
    {QLatin1StringView("27"), u"South Africa"},
    {QLatin1StringView("1"), u"United States"},
    {QLatin1StringView("44"), u"United Kingdom"},
    {QLatin1StringView("91"), u"India"},
    {QLatin1StringView("971"), u"United Arab Emirates"},
    {QLatin1StringView("966"), u"Saudi Arabia"},
    {QLatin1StringView("49"), u"Germany"},
    {QLatin1StringView("33"), u"France"},
    {QLatin1StringView("39"), u"Italy"},
    {QLatin1StringView("34"), u"Spain"},
    {QLatin1StringView("31"), u"Netherlands"},
    {QLatin1StringView("32"), u"Belgium"},
    {QLatin1StringView("41"), u"Switzerland"},
    {QLatin1StringView("43"), u"Austria"},
    {QLatin1StringView("46"), u"Sweden"},
    {QLatin1StringView("47"), u"Norway"},
    {QLatin1StringView("45"), u"Denmark"},
    {QLatin1StringView("358"), u"Finland"},
    {QLatin1StringView("353"), u"Ireland"},
    {QLatin1StringView("61"), u"Australia"},
    {QLatin1StringView("64"), u"New Zealand"},
    {QLatin1StringView("86"), u"China"},
    {QLatin1StringView("81"), u"Japan"},
    {QLatin1StringView("82"), u"South Korea"},
    {QLatin1StringView("65"), u"Singapore"},
    {QLatin1StringView("60"), u"Malaysia"},
    {QLatin1StringView("62"), u"Indonesia"},
    {QLatin1StringView("66"), u"Thailand"},
    {QLatin1StringView("84"), u"Vietnam"},
    {QLatin1StringView("63"), u"Philippines"},
    {QLatin1StringView("55"), u"Brazil"},
    {QLatin1StringView("52"), u"Mexico"},
    {QLatin1StringView("54"), u"Argentina"},
    {QLatin1StringView("20"), u"Egypt"},
    {QLatin1StringView("212"), u"Morocco"},
    {QLatin1StringView("216"), u"Tunisia"},
    {QLatin1StringView("250"), u"Rwanda"},
    {QLatin1StringView("256"), u"Uganda"},
    {QLatin1StringView("255"), u"Tanzania"},
    {QLatin1StringView("251"), u"Ethiopia"},
    {QLatin1StringView("237"), u"Cameroon"},
    {QLatin1StringView("225"), u"Côte d'Ivoire"},
    {QLatin1StringView("221"), u"Senegal"},
}};

} // namespace

namespace PhoneCountry {

std::optional<QString> fromPhone(const QString &phone)
{
    const QString digits = PhoneMatcher::normalize(phone);
    if (digits.isEmpty())
        return std::nullopt;
    // "024 412 3456" has 10 digits and ends here; a number starting with "0" of another length
    // goes on to the table and finds no code.
    if (digits.size() == 10 && digits.startsWith(u'0'))
        return QStringLiteral("Ghana");
    // Keeping the longest match makes the result independent of row order, so a new code can go
    // anywhere. The array's stated size must equal its number of rows: a spare element would have
    // an empty code, which every number starts with, and no name.
    const CallingCode *best = nullptr;
    for (const CallingCode &entry : kCallingCodes)
        if (digits.startsWith(entry.code) && (!best || entry.code.size() > best->code.size()))
            best = &entry;
    if (!best)
        return std::nullopt;
    return QString::fromUtf16(best->country);
}

QString phoneOriginLabel(const QString &phone)
{
    // An absent country covers both an unknown code and a text without digits, so both get the
    // plain label.
    const std::optional<QString> country = fromPhone(phone);
    return country ? QStringLiteral("Phone number from ") + *country : QStringLiteral("Phone number");
}

} // namespace PhoneCountry

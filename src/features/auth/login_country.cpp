/*
 * Serves the sign-in country picker from one fixed table, built on first use and shared for the
 * life of the program. Each row is assembled from an ISO code, a dial code and a name; the flag
 * and the supported mark are derived from the ISO code. The default country is a reference into
 * that table, while sorting and filtering hand back lists of their own and leave it untouched. The
 * position of the first row matters, since the default is read from there.
 */
#include "features/auth/login_country.h"

#include <algorithm>

namespace {

// The flag emoji of a two-letter code: each letter as its regional-indicator symbol.
QString flagOf(const QString &isoCode)
{
    // Expects upper-case A to Z only, since the offset from 'A' is added unchecked. For "GH", G is
    // 6 past 'A' and gives U+1F1EC, H is 7 past and gives U+1F1ED; the two side by side render as
    // one flag.
    QString flag;
    for (const QChar letter : isoCode) {
        const char32_t symbol = 0x1F1E6 + (letter.unicode() - u'A');
        // The length 1 is needed because `symbol` is a single value with no terminator after it.
        // Each symbol lies outside the 16-bit range, so it adds two QChars and a two-letter code
        // yields a flag of size 4.
        flag += QString::fromUcs4(&symbol, 1);
    }
    return flag;
}

// Derives the flag and `isSupported` from the ISO code, so a table line cannot disagree with
// itself. The name comes as UTF-16 because "Côte d'Ivoire" is not plain ASCII; the codes are ASCII
// and fit Latin-1.
LoginCountry row(const char *isoCode, const char *dialCode, const char16_t *name)
{
    const QString code = QString::fromLatin1(isoCode);
    return LoginCountry{code, flagOf(code), QString::fromLatin1(dialCode), QString::fromUtf16(name), code == QStringLiteral("GH")};
}

} // namespace

const QList<LoginCountry> &loginCountries()
{
    // Ghana has to stay the first row, as defaultLoginCountry() takes whatever stands there. Dial
    // codes are not unique ("+1" belongs to US, CA and DO), so a row is identified by its ISO
    // code.
    static const QList<LoginCountry> table{
        row("GH", "+233", u"Ghana"),
        row("NG", "+234", u"Nigeria"),
        row("KE", "+254", u"Kenya"),
        row("ZA", "+27", u"South Africa"),
        row("EG", "+20", u"Egypt"),
        row("ET", "+251", u"Ethiopia"),
        row("TZ", "+255", u"Tanzania"),
        row("UG", "+256", u"Uganda"),
        row("ZW", "+263", u"Zimbabwe"),
        row("ZM", "+260", u"Zambia"),
        row("AO", "+244", u"Angola"),
        row("MA", "+212", u"Morocco"),
        row("DZ", "+213", u"Algeria"),
        row("TN", "+216", u"Tunisia"),
        row("CM", "+237", u"Cameroon"),
        row("CI", "+225", u"Côte d'Ivoire"),
        row("SN", "+221", u"Senegal"),
        row("RW", "+250", u"Rwanda"),
        row("BW", "+267", u"Botswana"),
        row("MW", "+265", u"Malawi"),
        row("US", "+1", u"United States"),
        row("CA", "+1", u"Canada"),
        row("MX", "+52", u"Mexico"),
        row("BR", "+55", u"Brazil"),
        row("AR", "+54", u"Argentina"),
        row("CO", "+57", u"Colombia"),
        row("PE", "+51", u"Peru"),
        row("VE", "+58", u"Venezuela"),
        row("CL", "+56", u"Chile"),
        row("EC", "+593", u"Ecuador"),
        row("GT", "+502", u"Guatemala"),
        row("CU", "+53", u"Cuba"),
        row("BO", "+591", u"Bolivia"),
        row("DO", "+1", u"Dominican Republic"),
        row("HN", "+504", u"Honduras"),
        row("PY", "+595", u"Paraguay"),
        row("SV", "+503", u"El Salvador"),
        row("NI", "+505", u"Nicaragua"),
        row("CR", "+506", u"Costa Rica"),
        row("PA", "+507", u"Panama"),
        row("IN", "+91", u"India"),
        row("CN", "+86", u"China"),
        row("JP", "+81", u"Japan"),
        row("KR", "+82", u"South Korea"),
        row("ID", "+62", u"Indonesia"),
        row("PK", "+92", u"Pakistan"),
        row("BD", "+880", u"Bangladesh"),
        row("PH", "+63", u"Philippines"),
        row("VN", "+84", u"Vietnam"),
        row("TH", "+66", u"Thailand"),
        row("MY", "+60", u"Malaysia"),
        row("SG", "+65", u"Singapore"),
        row("MM", "+95", u"Myanmar"),
        row("KH", "+855", u"Cambodia"),
        row("LA", "+856", u"Laos"),
        row("TW", "+886", u"Taiwan"),
        row("HK", "+852", u"Hong Kong"),
        row("MO", "+853", u"Macau"),
        row("MN", "+976", u"Mongolia"),
        row("NP", "+977", u"Nepal"),
        row("LK", "+94", u"Sri Lanka"),
        row("AF", "+93", u"Afghanistan"),
        row("IQ", "+964", u"Iraq"),
        row("SA", "+966", u"Saudi Arabia"),
        row("AE", "+971", u"United Arab Emirates"),
        row("IL", "+972", u"Israel"),
        row("TR", "+90", u"Turkey"),
        row("IR", "+98", u"Iran"),
        row("JO", "+962", u"Jordan"),
        row("LB", "+961", u"Lebanon"),
        row("KW", "+965", u"Kuwait"),
        row("OM", "+968", u"Oman"),
        row("QA", "+974", u"Qatar"),
        row("BH", "+973", u"Bahrain"),
        row("YE", "+967", u"Yemen"),
        row("SY", "+963", u"Syria"),
        row("PS", "+970", u"Palestine"),
        row("GB", "+44", u"United Kingdom"),
        row("FR", "+33", u"France"),
        row("DE", "+49", u"Germany"),
        row("IT", "+39", u"Italy"),
        row("ES", "+34", u"Spain"),
        row("NL", "+31", u"Netherlands"),
        row("BE", "+32", u"Belgium"),
        row("CH", "+41", u"Switzerland"),
        row("AT", "+43", u"Austria"),
        row("SE", "+46", u"Sweden"),
        row("NO", "+47", u"Norway"),
        row("DK", "+45", u"Denmark"),
        row("FI", "+358", u"Finland"),
        row("PL", "+48", u"Poland"),
        row("PT", "+351", u"Portugal"),
        row("GR", "+30", u"Greece"),
        row("IE", "+353", u"Ireland"),
        row("CZ", "+420", u"Czech Republic"),
        row("HU", "+36", u"Hungary"),
        row("RO", "+40", u"Romania"),
        row("BG", "+359", u"Bulgaria"),
        row("HR", "+385", u"Croatia"),
        row("RS", "+381", u"Serbia"),
        row("SK", "+421", u"Slovakia"),
        row("SI", "+386", u"Slovenia"),
        row("EE", "+372", u"Estonia"),
        row("LV", "+371", u"Latvia"),
        row("LT", "+370", u"Lithuania"),
        row("UA", "+380", u"Ukraine"),
        row("RU", "+7", u"Russia"),
        row("BY", "+375", u"Belarus"),
        row("MD", "+373", u"Moldova"),
        row("IS", "+354", u"Iceland"),
        row("LU", "+352", u"Luxembourg"),
        row("MT", "+356", u"Malta"),
        row("CY", "+357", u"Cyprus"),
        row("AL", "+355", u"Albania"),
        row("MK", "+389", u"North Macedonia"),
        row("BA", "+387", u"Bosnia and Herzegovina"),
        row("AU", "+61", u"Australia"),
        row("NZ", "+64", u"New Zealand"),
        row("FJ", "+679", u"Fiji"),
        row("PG", "+675", u"Papua New Guinea"),
        row("NC", "+687", u"New Caledonia"),
        row("PF", "+689", u"French Polynesia"),
    };
    return table;
}

const LoginCountry &defaultLoginCountry()
{
    // The reference stays valid because the table is a function-local static that is never
    // changed; constFirst() needs it to be non-empty.
    return loginCountries().constFirst();
}

QList<LoginCountry> loginCountriesSorted()
{
    // Shares its data with the table until the non-const begin() below detaches it, so the sort
    // reorders only this copy.
    QList<LoginCountry> sorted = loginCountries();
    std::stable_sort(sorted.begin(), sorted.end(), [](const LoginCountry &a, const LoginCountry &b) {
        const bool aFirst = a.isoCode == QStringLiteral("GH");
        const bool bFirst = b.isoCode == QStringLiteral("GH");
        // Decides only when exactly one side is Ghana. Comparing Ghana with itself falls through
        // to the names and yields false, which keeps the ordering strict as the sort requires. In
        // code-unit order "Côte d'Ivoire" comes after "Czech Republic", because ô is greater than
        // z.
        if (aFirst != bFirst)
            return aFirst;
        // QString's operator< compares UTF-16 code units, which is the order wanted here.
        return a.name < b.name;
    });
    return sorted;
}

QList<LoginCountry> filterLoginCountries(const QList<LoginCountry> &countries, const QString &search)
{
    // Name and ISO code are lower-cased to match this; the dial code has no letters. " GH "
    // becomes "gh" and finds Ghana, but also Afghanistan, whose name contains it.
    const QString query = search.trimmed().toLower();
    if (query.isEmpty())
        return countries;
    // Matches are appended in the order of `countries`, so a sorted input gives a sorted result.
    QList<LoginCountry> listed;
    for (const LoginCountry &c : countries)
        if (c.name.toLower().contains(query) || c.dialCode.contains(query) || c.isoCode.toLower().contains(query))
            listed.append(c);
    return listed;
}

#pragma once

#include <QList>
#include <QString>

// One row of the sign-in country table. Phone login is enabled per country; today only Ghana.
struct LoginCountry {
    QString isoCode;  // "GH"
    QString flag;     // the two regional-indicator symbols spelling isoCode
    QString dialCode; // "+233"
    QString name;     // English name
    bool isSupported = false;

    bool operator==(const LoginCountry &) const = default;
};

// The country table in stored order (Ghana first).
[[nodiscard]] const QList<LoginCountry> &loginCountries();
// Ghana, the country selected when a sign-in screen opens.
[[nodiscard]] const LoginCountry &defaultLoginCountry();
// A new list of the table: Ghana first, the others by name in code-unit order.
[[nodiscard]] QList<LoginCountry> loginCountriesSorted();
// The rows of `countries` the country picker lists for `search`: every row for a blank search,
// else those whose lower-cased name or code, or whose dial code, contains the trimmed,
// lower-cased search text.
[[nodiscard]] QList<LoginCountry> filterLoginCountries(const QList<LoginCountry> &countries, const QString &search);

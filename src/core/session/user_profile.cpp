/*
 * Turns the service's JSON into a profile and formats the birth date. Numbers are read leniently,
 * with unusable ones becoming none or 0, whereas text members of the wrong type throw and no
 * profile is returned.
 */
#include "core/session/user_profile.h"

#include "core/async/exceptions.h"

#include <cmath>

namespace {

// A whole number as the service may send it: a JSON number without a fraction, or a text
// holding one. Anything else (7.5, "abc", true) is not one.
std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        // The bound lies just below 2^53, up to which a double holds every whole number exactly,
        // and it keeps the cast in range. 7.0 gives 7 and 7.5 gives none.
        if (std::trunc(d) == d && std::abs(d) < 9.0e15)
            return static_cast<qint64>(d);
        return std::nullopt;
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 parsed = value.toString().toLongLong(&ok);
        return ok ? std::optional<qint64>(parsed) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<int> intOrNull(const QJsonValue &value)
{
    // The range is checked before narrowing, so 3000000000 gives none instead of a wrapped value.
    if (const auto n = wholeNumber(value); n && *n >= std::numeric_limits<int>::min() && *n <= std::numeric_limits<int>::max())
        return static_cast<int>(*n);
    return std::nullopt;
}

// A text member: absent or null gives none; any other non-text value is a malformed profile.
std::optional<QString> optionalText(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw CorvessaException(QStringLiteral("Invalid profile: \"%1\" is not text").arg(key));
    return value.toString();
}

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

UserProfile UserProfile::fromJson(const QJsonObject &json)
{
    UserProfile p;
    p.id = wholeNumber(json.value(QStringLiteral("id"))).value_or(0);
    // Null counts as missing and gives "User", but an empty text is kept as it is.
    p.name = optionalText(json, QStringLiteral("name")).value_or(QStringLiteral("User"));
    // A phone of blanks becomes an empty text that is still present, which persistFromAuth() then
    // ignores.
    if (const auto phone = optionalText(json, QStringLiteral("phone")))
        p.phone = phone->trimmed();
    p.avatarUrl = optionalText(json, QStringLiteral("avatar_url"));
    p.username = optionalText(json, QStringLiteral("username"));
    p.dobMonth = intOrNull(json.value(QStringLiteral("dob_month")));
    p.dobDay = intOrNull(json.value(QStringLiteral("dob_day")));
    p.dobYear = intOrNull(json.value(QStringLiteral("dob_year")));
    return p;
}

std::optional<QString> UserProfile::birthdayFormatted() const
{
    if (!dobMonth || !dobDay)
        return std::nullopt;
    // Month 3 and day 7 give "03/07", and with year 1990 "03/07/1990".
    QString text = twoDigits(*dobMonth) + u'/' + twoDigits(*dobDay);
    if (dobYear)
        text += u'/' + QString::number(*dobYear);
    return text;
}

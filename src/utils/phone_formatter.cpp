/*
 * Chooses a layout by digit count and leading digits, then cuts the digits by position.
 */
#include "utils/phone_formatter.h"

#include "utils/phone_matcher.h"

namespace PhoneFormatter {

QString format(const QString &phone)
{
    const QString trimmed = phone.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QString d = PhoneMatcher::normalize(trimmed);
    // "233244123456" is cut after the code into "24", "412" and "3456".
    if (d.size() == 12 && d.startsWith(QStringLiteral("233")))
        return QStringLiteral("+233 %1 %2 %3").arg(d.mid(3, 2), d.mid(5, 3), d.mid(8, 4));
    if (d.size() == 10 && d.startsWith(u'0'))
        return QStringLiteral("%1 %2 %3").arg(d.left(4), d.mid(4, 3), d.mid(7, 3));
    // The "+" is looked for in the trimmed text because normalising removes it.
    if (trimmed.startsWith(QStringLiteral("+1")) && d.size() == 11)
        return QStringLiteral("+1 (%1) %2-%3").arg(d.mid(1, 3), d.mid(4, 3), d.mid(7, 4));
    return trimmed;
}

} // namespace PhoneFormatter

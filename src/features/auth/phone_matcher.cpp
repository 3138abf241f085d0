/*
 * Reduces typed or pasted text to one national form, and judges validity on that form alone.
 */
#include "features/auth/phone_matcher.h"

#include <QRegularExpression>

namespace PhoneMatcher {

QString normalizeGhanaLoginPhone(const QString &text)
{
    QString digits;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    // "+233 (0)24 000 0000" leaves 13 digits, loses "233", then the "0", and returns "0240000000".
    if (digits.size() > 10 && digits.startsWith(QStringLiteral("233")))
        digits.remove(0, 3);
    if (digits.startsWith(u'0'))
        digits.remove(0, 1);
    if (digits.size() > 9)
        digits = digits.right(9);
    return digits.size() == 9 ? u'0' + digits : QString();
}

bool isValidGhanaLoginPhone(const QString &text)
{
    // Rejects the empty string that normalising returns for too few digits.
    static const QRegularExpression national(QStringLiteral("^0\\d{9}$"));
    return national.match(normalizeGhanaLoginPhone(text)).hasMatch();
}

} // namespace PhoneMatcher

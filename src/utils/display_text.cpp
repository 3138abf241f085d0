/*
 * Works in two passes: the first only looks for a lone surrogate, and the second runs only when
 * one was found and rebuilds the text without them.
 */
#include "utils/display_text.h"

QString sanitizeDisplayText(const QString &text)
{
    const qsizetype size = text.size();
    qsizetype firstBroken = -1;
    for (qsizetype i = 0; i < size && firstBroken < 0; ++i) {
        const QChar unit = text.at(i);
        if (unit.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (unit.isSurrogate())
            firstBroken = i;
    }
    // Almost every text is sound: hand it back without a copy.
    if (firstBroken < 0)
        return text;
    // All before the first broken unit is known to be sound, so the second pass starts there; "a",
    // a lone high surrogate and "b" give "ab".
    QString clean = text.left(firstBroken);
    clean.reserve(size);
    for (qsizetype i = firstBroken; i < size; ++i) {
        const QChar unit = text.at(i);
        if (unit.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            clean.append(unit);
            clean.append(text.at(++i));
        } else if (!unit.isSurrogate()) {
            clean.append(unit);
        }
    }
    return clean;
}

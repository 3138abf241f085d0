#include "utils/text_cap.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// The finder looks one unit ahead of a boundary (a joiner, a modifier, a combining mark): the
// window it reads reaches a little past the cut.
constexpr qsizetype kLookAhead = 8;

// The last grapheme boundary at or before `at` within `window`, or `at` itself (moved off the
// middle of a surrogate pair) when one grapheme fills the whole window.
qsizetype graphemeCutAtOrBefore(QStringView window, qsizetype at)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, window);
    finder.setPosition(at);
    qsizetype cut = at;
    if (!finder.isAtBoundary()) {
        const qsizetype before = finder.toPreviousBoundary();
        if (before > 0)
            cut = before;
    }
    // Within one grapheme longer than the window, and where the finder takes the middle of a
    // surrogate pair for a boundary (an emoji before some letters), the cut still keeps the pair.
    if (cut > 0 && cut < window.size() && window.at(cut - 1).isHighSurrogate() && window.at(cut).isLowSurrogate())
        --cut;
    return cut;
}

} // namespace

QString capDisplayText(const QString &text, qsizetype limit)
{
    if (!exceedsDisplayCap(text, limit))
        return text;
    const QStringView window = QStringView(text).left(limit + kLookAhead);
    return text.left(graphemeCutAtOrBefore(window, limit));
}

QString shortenWithDots(const QString &text, qsizetype longest, qsizetype kept)
{
    if (text.size() <= longest)
        return text;
    return capDisplayText(text, kept) + QStringLiteral("...");
}

QString capLineText(const QString &text, int lines)
{
    const qsizetype limit = kLineTextCap * std::max(1, lines);
    if (!exceedsDisplayCap(text, limit))
        return text;
    return capDisplayText(text, limit) + QChar(0x2026);
}

qsizetype displayLineEnd(QStringView text, qsizetype from, qsizetype maxChars)
{
    const qsizetype size = text.size();
    const qsizetype limit = std::min(size, from + maxChars);
    for (qsizetype i = from; i < limit; ++i)
        if (text.at(i) == u'\n')
            return i;
    if (limit == size)
        return size;
    const QStringView window = text.mid(from, std::min(size - from, maxChars + kLookAhead));
    // After a blank, unless a combining mark holds on to it (a no-break space carrying an accent).
    QTextBoundaryFinder blanks(QTextBoundaryFinder::Grapheme, window.data(), window.size());
    for (qsizetype i = limit; i > from + maxChars / 2; --i) {
        if (!text.at(i - 1).isSpace())
            continue;
        blanks.setPosition(i - from);
        if (blanks.isAtBoundary())
            return i;
    }
    const qsizetype cut = graphemeCutAtOrBefore(window, maxChars);
    if (cut > 0)
        return from + cut;
    // Not even the first character fits (a width of one and a surrogate pair): the line still
    // takes it whole, so the pair is never split.
    return from + (window.size() > 1 && window.at(0).isHighSurrogate() && window.at(1).isLowSurrogate() ? 2 : 1);
}

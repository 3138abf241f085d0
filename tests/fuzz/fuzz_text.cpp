// Text a peer wrote, through everything that shortens, cleans, styles or scans it before it is
// drawn. Besides not crashing: a cut text is never longer than asked and never ends inside a
// surrogate pair or a grapheme cluster, and cleaning leaves no lone surrogate.
#include "fuzz_input.h"

#include "utils/corvessa_chat_link_parser.h"
#include "utils/display_text.h"
#include "utils/mention_utils.h"
#include "utils/text_cap.h"
#include "utils/text_formatting.h"

#include <QTextBoundaryFinder>

namespace {
// Whether `at` is a grapheme boundary of the text from `from` on. Qt's finder does not always
// agree with itself on a text and its tail (an emoji modifier after a replacement character), so a
// display line is judged on the text it starts, as it is cut.
bool isGraphemeBoundary(const QString &text, qsizetype at, qsizetype from = 0)
{
    if (at == from || at == text.size())
        return true;
    const QStringView tail = QStringView(text).mid(from);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, tail.data(), tail.size());
    finder.setPosition(at - from);
    return finder.isAtBoundary();
}

bool splitsSurrogatePair(const QString &text, qsizetype at)
{
    return at > 0 && at < text.size() && text[at - 1].isHighSurrogate() && text[at].isLowSurrogate();
}

// The end of the grapheme that starts at `from`.
qsizetype graphemeEnd(const QString &text, qsizetype from)
{
    const QStringView tail = QStringView(text).mid(from);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, tail.data(), tail.size());
    const qsizetype next = finder.toNextBoundary();
    return next < 0 ? text.size() : from + next;
}

// A cut at `at` of a text that was to be at most `width` long after `from`: never inside a
// surrogate pair, and inside a grapheme only when that grapheme alone is wider than `width` (a
// combining sequence of hundreds of marks is cut rather than let through whole).
void checkCut(const QString &text, qsizetype from, qsizetype at, qsizetype width, const char *what)
{
    FUZZ_CHECK(!splitsSurrogatePair(text, at), what);
    if (!isGraphemeBoundary(text, at, from))
        FUZZ_CHECK(graphemeEnd(text, from) - from > width, what);
}

// `cut` is a start of `text`, cut cleanly at no more than `width`.
void checkCleanCut(const QString &text, const QString &cut, qsizetype width, const char *what)
{
    FUZZ_CHECK(text.startsWith(cut), what);
    checkCut(text, 0, cut.size(), width, what);
}

bool holdsLoneSurrogate(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return true;
    }
    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const qsizetype limit = input.upTo(64);
    const qsizetype kept = input.upTo(64);
    const int lines = input.upTo(3);
    const qsizetype cursor = qsizetype(input.byte()) - 8;
    const bool utf16 = input.byte() & 1;
    const QString name = input.text();
    const QString text = input.rest(utf16);

    const QString capped = capDisplayText(text, limit);
    FUZZ_CHECK(capped.size() <= limit, "a capped text fits its limit");
    checkCleanCut(text, capped, limit, "a capped text is a clean start of the text");
    if (!exceedsDisplayCap(text, limit))
        FUZZ_CHECK(capped == text, "a text within the limit is kept whole");

    const QString shortened = shortenWithDots(text, limit, kept);
    if (text.size() <= limit) {
        FUZZ_CHECK(shortened == text, "a short text is not shortened");
    } else {
        FUZZ_CHECK(shortened.endsWith(QStringLiteral("...")), "a shortened text ends with dots");
        const QString start = shortened.chopped(3);
        FUZZ_CHECK(start.size() <= kept, "a shortened text keeps at most what was asked");
        checkCleanCut(text, start, kept, "a shortened text is a clean start of the text");
    }

    // Fewer than one line counts as one.
    const qsizetype lineWidth = kLineTextCap * qMax(1, lines);
    const QString line = capLineText(text, lines);
    const QString lineStart = line.endsWith(QChar(0x2026)) && !text.startsWith(line) ? line.chopped(1) : line;
    FUZZ_CHECK(lineStart.size() <= lineWidth || line == text, "a line text fits its lines");
    checkCleanCut(text, lineStart, lineWidth, "a line text is a clean start of the text");

    // Split as the full-text view feeds it: a line ends at a "\n" (skipped) or within its width.
    const qsizetype width = qMax<qsizetype>(limit, 1);
    for (qsizetype from = 0, steps = 0; from < text.size() && steps < 64; ++steps) {
        const qsizetype end = displayLineEnd(text, from, width);
        FUZZ_CHECK(end >= from && end <= text.size(), "a display line lies in the text");
        const qsizetype next = end < text.size() && text.at(end) == u'\n' ? end + 1 : end;
        FUZZ_CHECK(next > from, "every display line moves on");
        // Wider than asked only to keep a surrogate pair whole.
        FUZZ_CHECK(end - from <= qMax<qsizetype>(width, 2), "a display line fits its width");
        // At a "\n" the line ends before it even inside "\r\n": the view drops the break.
        if (next == end)
            checkCut(text, from, end, width, "a display line never splits a grapheme");
        from = next;
    }

    const QString clean = sanitizeDisplayText(text);
    FUZZ_CHECK(!holdsLoneSurrogate(clean), "a cleaned text holds no lone surrogate");
    FUZZ_CHECK(clean.size() <= text.size(), "cleaning only drops");
    if (!holdsLoneSurrogate(text))
        FUZZ_CHECK(clean == text, "a sound text is kept as it is");

    const QList<TextFormatting::Segment> segments = TextFormatting::parseSegments(text);
    QString joined;
    for (const TextFormatting::Segment &segment : segments)
        joined += segment.text;
    FUZZ_CHECK(joined.size() <= text.size(), "styling only drops markers");
    (void)TextFormatting::wrapTextWithFormatting(text, limit, kept, QStringLiteral("bold"));

    const QString mentioned = MentionUtils::insertMention(cursor, text, name);
    FUZZ_CHECK(mentioned.contains(QLatin1Char('@') + name), "the mention is in the text");

    (void)corvessaLinksInText(text);
    return 0;
}

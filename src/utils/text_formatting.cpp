/*
 * Turns inline markers into styled runs in one pass from left to right. The parser decides for
 * each marker whether it acts; one that does ends the current run, flips its style bit and is left
 * out of the plain text. parseSegments cuts that text into pieces, while parseFormattedText keeps
 * it whole and describes the runs as ranges over it. wrapTextWithFormatting goes the other way and
 * puts markers in.
 */
#include "utils/text_formatting.h"

#include "utils/display_text.h"

#include <QFont>

#include <array>

namespace TextFormatting {

namespace {

const QString kOpenSans = QStringLiteral("Open Sans");

std::optional<Style> styleOfMarker(QChar c)
{
    switch (c.unicode()) {
    case u'*':
        return Bold;
    case u'_':
        return Italic;
    case u'~':
        return Strikethrough;
    case u'`':
        return Monospace;
    default:
        return std::nullopt;
    }
}

bool isBlank(QChar c)
{
    // Punctuation is no word edge, so the stars in "(*a*)" stay text.
    return c == u' ' || c == u'\n' || c == u'\t' || c == u'\r';
}

// A run of the plain text and the styles over it.
struct Run {
    qsizetype start;
    qsizetype length;
    Styles styles;
};

// Walks the text once, copying the stretches between markers that act into one plain string
// and recording where each run of styles starts.
class Parser {
public:
    // The text is held by reference and must outlive the parser. The plain text never grows longer
    // than it, so one reservation is enough.
    explicit Parser(const QString &text) : _text(text) { _plain.reserve(text.size()); }

    void run()
    {
        const qsizetype n = _text.size();
        qsizetype i = 0;
        while (i < n) {
            const QChar c = _text.at(i);
            const std::optional<Style> style = styleOfMarker(c);
            if (!style) {
                ++i;
                continue;
            }
            // Two equal markers are taken as one unit, so "***" reads as a pair and then a single.
            const bool doubled = i + 1 < n && _text.at(i + 1) == c;
            const bool acts = doubled ? doubleMarkerActs(i, *style) : singleMarkerActs(i, *style);
            if (acts)
                toggle(i, *style);
            i += doubled ? 2 : 1;
            // An acting marker is not text; one that does not act stays in the stretch.
            if (acts)
                _textFrom = i;
        }
        // The stretch after the last acting marker is still pending here and would be lost without
        // these two calls. A style still open covers it.
        takeText(n);
        flush();
    }

    [[nodiscard]] const QString &plain() const { return _plain; }
    [[nodiscard]] const QList<Run> &runs() const { return _runs; }

private:
    // A doubled marker acts unless it opens a style that is never closed again.
    [[nodiscard]] bool doubleMarkerActs(qsizetype i, Style style) const
    {
        // Word edges play no part for a pair: "a**b**c" makes the b bold, while "**a" has no
        // second pair and stays text. Both forms share one style bit, so a pair can also close
        // what a single marker opened.
        return (_active & style) != 0 || _text.indexOf(QStringView(_text).mid(i, 2), i + 2) >= 0;
    }

    [[nodiscard]] bool singleMarkerActs(qsizetype i, Style style) const
    {
        const QChar c = _text.at(i);
        const bool closing = (_active & style) != 0;
        const bool hasPrevious = i > 0;
        const bool hasNext = i + 1 < _text.size();
        // A doubled marker never gets here, so the next character is never this marker again.
        const bool valid = closing ? (hasPrevious && !isBlank(_text.at(i - 1)) && (!hasNext || isBlank(_text.at(i + 1))))
                                   : ((!hasPrevious || isBlank(_text.at(i - 1))) && hasNext && !isBlank(_text.at(i + 1)));
        // The search asks just for a later marker, not for one that can close. In "*a b*c" the
        // first star acts, the second is no word edge and stays, and "a b*c" is bold to the end.
        return valid && (closing || _text.indexOf(c, i + 1) >= 0);
    }

    void toggle(qsizetype markerAt, Style style)
    {
        // The text before the marker is stored under the old styles, so this must come before the
        // bit flips.
        takeText(markerAt);
        flush();
        _active ^= style;
    }

    // The characters from the last acting marker up to `end` are text.
    void takeText(qsizetype end)
    {
        if (end > _textFrom)
            _plain.append(QStringView(_text).mid(_textFrom, end - _textFrom));
        _textFrom = end;
    }

    void flush()
    {
        // Markers with nothing between them leave no empty run: "**__a__**" gives a single run for
        // "a", bold and italic.
        if (_plain.size() > _runStart)
            _runs.append(Run{_runStart, _plain.size() - _runStart, _active});
        _runStart = _plain.size();
    }

    const QString &_text;
    QString _plain;
    qsizetype _textFrom = 0;
    qsizetype _runStart = 0;
    Styles _active = 0;
    QList<Run> _runs;
};

QTextCharFormat formatFor(const QTextCharFormat &base, Styles styles)
{
    // Later styles overwrite what earlier ones set: bold with monospace ends in the monospace
    // family but keeps the bold weight.
    QTextCharFormat format = base;
    if (styles & Bold) {
        format.setFontFamilies({kOpenSans});
        format.setFontWeight(QFont::Bold);
        format.setFontItalic(false);
    }
    if (styles & Italic) {
        // A bold weight set just above is kept; a base without any weight gets the normal one.
        const int weight = format.hasProperty(QTextFormat::FontWeight) ? format.fontWeight() : int(QFont::Normal);
        format.setFontFamilies({kOpenSans});
        format.setFontItalic(true);
        format.setFontWeight(weight);
    }
    if (styles & Strikethrough)
        format.setFontStrikeOut(true);
    if (styles & Monospace) {
        format.setFontFamilies({QStringLiteral("monospace")});
        format.setFontStyleHint(QFont::Monospace);
        format.setFontFixedPitch(true);
    }
    return format;
}

QString singleMarkerOf(const QString &styleName)
{
    if (styleName == QLatin1String("bold"))
        return QStringLiteral("*");
    if (styleName == QLatin1String("italic"))
        return QStringLiteral("_");
    if (styleName == QLatin1String("strikethrough"))
        return QStringLiteral("~");
    if (styleName == QLatin1String("monospace"))
        return QStringLiteral("`");
    // With an empty marker wrapTextWithFormatting puts the same text together again.
    return {};
}

} // namespace

QList<Segment> parseSegments(const QString &text)
{
    Parser parser(text);
    parser.run();
    QList<Segment> segments;
    segments.reserve(parser.runs().size());
    for (const Run &run : parser.runs())
        segments.append(Segment{parser.plain().mid(run.start, run.length), run.styles});
    return segments;
}

FormattedText parseFormattedText(const QString &text, const QTextCharFormat &base)
{
    // Cleaning comes before parsing, because the ranges count positions in the text that is
    // returned.
    const QString clean = sanitizeDisplayText(text);
    Parser parser(clean);
    parser.run();
    FormattedText result{parser.plain(), {}};
    result.formats.reserve(parser.runs().size());
    // One format per combination of styles: most texts repeat the plain one many times.
    std::array<std::optional<QTextCharFormat>, 16> formats;
    for (const Run &run : parser.runs()) {
        // Four style bits give values from 0 to 15, so the set is itself the index; a fifth style
        // would need a larger array.
        std::optional<QTextCharFormat> &format = formats[run.styles];
        if (!format)
            format = formatFor(base, run.styles);
        result.formats.append(QTextLayout::FormatRange{static_cast<int>(run.start), static_cast<int>(run.length), *format});
    }
    return result;
}

QString wrapTextWithFormatting(const QString &text, qsizetype start, qsizetype end, const QString &styleName)
{
    if (start < 0 || end > text.size() || start >= end)
        return text;
    const QString marker = singleMarkerOf(styleName);
    // "say hi now" with 4, 6 and "bold" gives "say *hi* now".
    return text.left(start) + marker + text.mid(start, end - start) + marker + text.mid(end);
}

} // namespace TextFormatting

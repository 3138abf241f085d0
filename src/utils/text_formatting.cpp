#include "utils/text_formatting.h"

#include "utils/display_text.h"

#include <QFont>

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
    return c == u' ' || c == u'\n' || c == u'\t' || c == u'\r';
}

class Parser {
public:
    explicit Parser(const QString &text) : _text(text) {}

    QList<Segment> run()
    {
        const qsizetype n = _text.size();
        qsizetype i = 0;
        while (i < n) {
            const QChar c = _text.at(i);
            const std::optional<Style> style = styleOfMarker(c);
            if (style && i + 1 < n && _text.at(i + 1) == c) {
                doubleMarker(i, *style);
                i += 2;
                continue;
            }
            if (style)
                singleMarker(i, *style);
            else
                _buffer.append(c);
            ++i;
        }
        flush();
        return std::move(_segments);
    }

private:
    void doubleMarker(qsizetype i, Style style)
    {
        const QStringView pair = QStringView(_text).mid(i, 2);
        const bool active = (_active & style) != 0;
        if (!active && _text.indexOf(pair, i + 2) < 0) {
            _buffer.append(pair);
            return;
        }
        flush();
        _active = active ? (_active & ~style) : (_active | style);
    }

    void singleMarker(qsizetype i, Style style)
    {
        const QChar c = _text.at(i);
        const bool closing = (_active & style) != 0;
        const bool hasPrevious = i > 0;
        const bool hasNext = i + 1 < _text.size();
        // A doubled marker never gets here, so the next character is never this marker again.
        const bool valid = closing ? (hasPrevious && !isBlank(_text.at(i - 1)) && (!hasNext || isBlank(_text.at(i + 1))))
                                   : ((!hasPrevious || isBlank(_text.at(i - 1))) && hasNext && !isBlank(_text.at(i + 1)));
        if (!valid || (!closing && _text.indexOf(c, i + 1) < 0)) {
            _buffer.append(c);
            return;
        }
        flush();
        _active = closing ? (_active & ~style) : (_active | style);
    }

    void flush()
    {
        if (_buffer.isEmpty())
            return;
        _segments.append(Segment{_buffer, _active});
        _buffer.clear();
    }

    const QString &_text;
    QString _buffer;
    Styles _active = 0;
    QList<Segment> _segments;
};

QTextCharFormat formatFor(const QTextCharFormat &base, Styles styles)
{
    QTextCharFormat format = base;
    if (styles & Bold) {
        format.setFontFamilies({kOpenSans});
        format.setFontWeight(QFont::Bold);
        format.setFontItalic(false);
    }
    if (styles & Italic) {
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
    return {};
}

} // namespace

QList<Segment> parseSegments(const QString &text)
{
    return Parser(text).run();
}

FormattedText parseFormattedText(const QString &text, const QTextCharFormat &base)
{
    FormattedText result;
    const QList<Segment> segments = parseSegments(sanitizeDisplayText(text));
    result.formats.reserve(segments.size());
    for (const Segment &segment : segments) {
        result.formats.append(QTextLayout::FormatRange{static_cast<int>(result.text.size()), static_cast<int>(segment.text.size()),
                                                       formatFor(base, segment.styles)});
        result.text += segment.text;
    }
    return result;
}

QString wrapTextWithFormatting(const QString &text, qsizetype start, qsizetype end, const QString &styleName)
{
    if (start < 0 || end > text.size() || start >= end)
        return text;
    const QString marker = singleMarkerOf(styleName);
    return text.left(start) + marker + text.mid(start, end - start) + marker + text.mid(end);
}

} // namespace TextFormatting

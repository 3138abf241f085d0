#pragma once

#include <QList>
#include <QString>
#include <QTextCharFormat>
#include <QTextLayout>

// The chat's inline markup: "*bold*", "_italic_", "~strikethrough~" and "`monospace`" (each also
// with doubled markers). A marker counts only at a word edge: an opening one after a blank or
// the start and before a non-blank, a closing one after a non-blank and before a blank or the
// end; a style still open at the end runs to the end. Everything else is text. Positions count
// UTF-16 code units. Pure functions.
namespace TextFormatting {

enum Style : quint8 {
    Bold = 1 << 0,
    Italic = 1 << 1,
    Strikethrough = 1 << 2,
    Monospace = 1 << 3,
};
using Styles = quint8;

// A run of text and the styles active over it.
struct Segment {
    QString text;
    Styles styles = 0;
    friend bool operator==(const Segment &, const Segment &) = default;
};

// A message body ready for a QTextLayout: the text without the markers that took effect, and
// one format range per run (in order, covering the whole text).
struct FormattedText {
    QString text;
    QList<QTextLayout::FormatRange> formats;
};

// The runs of `text`; their texts joined give the input without the markers that took effect.
[[nodiscard]] QList<Segment> parseSegments(const QString &text);

// Lone surrogates are dropped first. Each run's format starts from `base` and then takes, in
// this order: bold (Open Sans 700, upright), italic (Open Sans, italic, at the weight it has so
// far), strikethrough, monospace (the "monospace" family). Computed once per text: a painted
// message keeps the result and lays it out when its width changes.
[[nodiscard]] FormattedText parseFormattedText(const QString &text, const QTextCharFormat &base);

// `text` with [start, end) wrapped in the single marker of `styleName` ("bold", "italic",
// "strikethrough", "monospace"); unchanged for an empty or out-of-range selection or any other
// style name.
[[nodiscard]] QString wrapTextWithFormatting(const QString &text, qsizetype start, qsizetype end, const QString &styleName);

} // namespace TextFormatting

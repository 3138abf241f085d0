#pragma once

#include <QFont>
#include <QList>
#include <QPointF>
#include <QString>
#include <QTextLayout>

class QColor;
class QPainter;

// Colour emoji measured once and drawn from pictures kept here. Qt 6.4 turns its glyph cache off
// for colour bitmap fonts, so every time it shapes or measures an emoji it decodes the emoji's PNG
// again (100–150 µs each): a history screen with a handful of emoji spent a third of its first
// frame doing that. Text laid out with QTextLayout therefore stands a placeholder in for each emoji
// (see EmojiStandIns), and the emoji itself is painted over it from here.
namespace ColourEmoji {

// One emoji in a text: its code units, modifiers, joiners and flag pairs included.
struct Run {
    int start = 0;
    int length = 0;
};

// The emoji of `text` that `font` would draw from a fallback font: pictographs outside the basic
// plane, and symbols the font lacks. Symbols the font has itself stay with Qt.
[[nodiscard]] QList<Run> find(const QString &text, const QFont &font);

// The advance of `emoji` in `font`, as QFontMetricsF gives it; measured once per emoji and font.
[[nodiscard]] double advance(const QString &emoji, const QFont &font);

// Draws `emoji` in `font` with its baseline starting at `baselineStart`, exactly where drawText
// would put it; `color` only shows for a symbol a monochrome font draws.
void draw(QPainter &painter, QPointF baselineStart, const QString &emoji, const QFont &font, const QColor &color);

} // namespace ColourEmoji

// A text as its QTextLayout sees it: each emoji replaced by one placeholder character the emoji's
// width and transparent, with the way between positions in the text and in the layout. Positions
// inside an emoji do not exist in the layout, so a cursor never splits one.
class EmojiStandIns {
public:
    EmojiStandIns() = default;
    EmojiStandIns(const QString &text, const QFont &font);

    [[nodiscard]] bool isEmpty() const { return _runs.isEmpty(); }
    // The text the layout gets (the text itself when it holds no emoji).
    [[nodiscard]] const QString &layoutText() const { return _layoutText; }

    // `ranges` of the text moved onto the layout, each widened over any emoji it cuts, followed by
    // the placeholders' own format (which wins where they overlap).
    [[nodiscard]] QList<QTextLayout::FormatRange> layoutFormats(QList<QTextLayout::FormatRange> ranges) const;
    // The layout position of text position `pos`; one inside an emoji goes to the emoji's start,
    // or with `afterEmoji` to its end.
    [[nodiscard]] int toLayout(int pos, bool afterEmoji = false) const;
    [[nodiscard]] int toText(int layoutPos) const;

    // Where each emoji goes in `layout` once its lines are made.
    void place(const QTextLayout &layout);
    // Draws the emoji over their placeholders of a layout drawn at `origin`.
    void paint(QPainter &painter, QPointF origin, const QColor &color) const;

private:
    struct StandIn {
        int textStart = 0;
        int textLength = 0;
        int layoutPos = 0;
        QString emoji;
        QPointF baselineStart; // in the layout, after place()
    };

    QString _layoutText;
    QFont _font;
    QList<StandIn> _runs;
};

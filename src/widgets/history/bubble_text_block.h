#pragma once

#include "widgets/colour_emoji.h"
#include "widgets/history/history_item.h"

#include <QFont>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTextLayout>

#include <memory>

class QPainter;

// A message's text as the bubble lays it out: the markup's runs, the link runs on top, wrapped
// to a width with the bubble's line height, optionally with a box (the meta row) riding at the
// end of the last line. It answers which link or which cursor position lies under a point.
// Prepared once per message; laid out again only when the width changes. Emoji are measured and
// drawn from their own kept pictures (EmojiStandIns); positions everywhere here are the text's.
class BubbleTextBlock {
public:
    struct Link {
        int start = 0;
        int end = 0; // exclusive
        HistoryHit::Kind kind = HistoryHit::Kind::Url;
        QString value; // the link as written, or the number normalised
    };

    BubbleTextBlock() = default;
    BubbleTextBlock(QString text, QList<QTextLayout::FormatRange> formats, QList<Link> links, QFont font, double lineHeight,
                    bool centred = false);

    // Wraps the text within `maxWidth`. A `trailing` box (with its baseline `trailingBaseline`
    // from its top) goes `gap` after the last line when it fits there, else on a line of its own
    // (still `gap` in). Returns the size, shrink-wrapped to the longest line and the box.
    QSizeF layout(double maxWidth, QSizeF trailing = {}, double trailingBaseline = 0, double gap = 0);

    [[nodiscard]] QSizeF size() const { return _size; }
    [[nodiscard]] QPointF trailingPos() const { return _trailingPos; }
    [[nodiscard]] const QString &text() const { return _text; }
    [[nodiscard]] bool isEmpty() const { return _text.isEmpty(); }

    // Draws at `origin` in `color` (runs with a colour of their own keep it).
    void paint(QPainter &painter, QPointF origin, const QColor &color, const HistoryTextSelection *selection, const QColor &selectionColor) const;

    // The cursor position nearest to `local` (relative to the block's origin).
    [[nodiscard]] int cursorAt(QPointF local) const;
    // The link under `local`, or none when the point is on plain text or beside the lines.
    [[nodiscard]] const Link *linkAt(QPointF local) const;
    // True when `local` is over a line of text.
    [[nodiscard]] bool isOverText(QPointF local) const;

private:
    [[nodiscard]] int lineAt(double y) const;

    QString _text;
    QFont _font;
    double _lineHeight = 0;
    bool _centred = false;
    QList<Link> _links;
    EmojiStandIns _emoji;
    std::unique_ptr<QTextLayout> _layout;
    QSizeF _size;
    QPointF _trailingPos;
};

// `text` cut into at most `maxLines` lines of `width`, the last one ending in an ellipsis when
// text is left over. Pure.
[[nodiscard]] QStringList elidedLines(const QString &text, const QFont &font, double width, int maxLines);
// The width of the widest of `lines`.
[[nodiscard]] double widestLine(const QStringList &lines, const QFont &font);

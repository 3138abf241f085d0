/*
 * Lays text out into wrapped lines, keeps room for a trailing box after the last one, paints the
 * result and answers which character or link lies under a point. The layout call comes first: it
 * creates the lines and the size that painting and hit testing read. Callers count offsets in the
 * block's text while the layout holds the emoji helper's version of it, so offsets are converted
 * on the way in and out. Two free functions serve short previews: one cuts text to a number of
 * elided lines, the other measures them.
 */
#include "widgets/history/bubble_text_block.h"

#include "utils/text_cap.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLine>

#include <algorithm>
#include <cmath>

namespace {
// QTextLayout breaks lines only at U+2028; the swap keeps every offset where it was.
QString withLineSeparators(QString text)
{
    text.replace(u'\n', QChar::LineSeparator);
    return text;
}
} // namespace

// Members are initialised in the order the class declares them, so the text and font must be
// declared before the emoji helper, and that before the layout built from it.
BubbleTextBlock::BubbleTextBlock(QString text, QList<QTextLayout::FormatRange> formats, QList<Link> links, QFont font, double lineHeight,
                                 bool centred)
    : _text(std::move(text)), _font(std::move(font)), _lineHeight(lineHeight), _centred(centred), _links(std::move(links)),
      _emoji(_text, _font), _layout(std::make_unique<QTextLayout>(withLineSeparators(_emoji.layoutText()), _font))
{
    _layout->setFormats(_emoji.layoutFormats(std::move(formats)));
    // Keeps the shaped glyphs after the layout ends, so repeated paints need not shape the text
    // again.
    _layout->setCacheEnabled(true);
}

QSizeF BubbleTextBlock::layout(double maxWidth, QSizeF trailing, double trailingBaseline, double gap)
{
    _size = {};
    _trailingPos = {};
    if (!_layout)
        return _size;
    const auto runLines = [&](double width) {
        QTextOption option(_centred ? Qt::AlignHCenter : Qt::AlignLeft);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        _layout->setTextOption(option);
        _layout->beginLayout();
        double y = 0;
        double widest = 0;
        for (;;) {
            QTextLine line = _layout->createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            // A line lower than the set height is centred in its box: 16 high in a box of 20, it
            // moves down by 2.
            const double box = std::max(_lineHeight, line.height());
            line.setPosition(QPointF(0, y + (box - line.height()) / 2));
            widest = std::max(widest, line.naturalTextWidth());
            y += box;
        }
        _layout->endLayout();
        return QSizeF(widest, y);
    };
    QSizeF size = runLines(std::max(1.0, maxWidth));
    // The first run only measured the centred text. A second run at its own width, rounded up so
    // that no line breaks anew, lets the block hug it: 83.4 wide within 300 is laid out again at
    // 84.
    if (_centred && size.width() < maxWidth)
        size = runLines(std::ceil(size.width()));
    const bool hasTrailing = !trailing.isEmpty();
    if (hasTrailing && _layout->lineCount() > 0) {
        const QTextLine last = _layout->lineAt(_layout->lineCount() - 1);
        const double endX = last.naturalTextWidth() + gap;
        // With a limit of 300, a gap of 8 and a trailing width of 60, a last line of 200 ends at
        // 268 and shares its row, baselines aligned. A last line of 250 would need 318, so the
        // trailing box goes on a row below.
        if (endX + trailing.width() <= maxWidth) {
            const double baseline = last.y() + last.ascent();
            _trailingPos = QPointF(endX, baseline - trailingBaseline);
            size.setWidth(std::max(size.width(), endX + trailing.width()));
            size.setHeight(std::max(size.height(), _trailingPos.y() + trailing.height()));
        } else {
            _trailingPos = QPointF(gap, size.height());
            size.setWidth(std::max(size.width(), gap + trailing.width()));
            size.setHeight(size.height() + trailing.height());
        }
    }
    // Runs after the final line breaking, since a centred block may have been laid out twice.
    _emoji.place(*_layout);
    _size = QSizeF(std::ceil(size.width()), std::ceil(size.height()));
    return _size;
}

void BubbleTextBlock::paint(QPainter &painter, QPointF origin, const QColor &color, const HistoryTextSelection *selection,
                            const QColor &selectionColor) const
{
    if (!_layout || _text.isEmpty())
        return;
    QList<QTextLayout::FormatRange> selections;
    if (selection && selection->end > selection->start) {
        QTextLayout::FormatRange range;
        range.start = _emoji.toLayout(selection->start);
        // Both ends are converted before subtracting, because a length in the text need not equal
        // the length in the layout.
        range.length = _emoji.toLayout(selection->end, true) - range.start;
        range.format.setBackground(selectionColor);
        selections.append(range);
    }
    painter.save();
    painter.setPen(color);
    _layout->draw(&painter, origin, selections);
    // Painted after the text so that the selection's background does not cover the emoji.
    _emoji.paint(painter, origin, color);
    painter.restore();
}

// The first line also takes points above the text and the last one points below it, so a drag
// outside still finds a line. Without lines the result is -1.
int BubbleTextBlock::lineAt(double y) const
{
    const int count = _layout ? _layout->lineCount() : 0;
    for (int i = 0; i < count; ++i) {
        const QTextLine line = _layout->lineAt(i);
        const double top = i == 0 ? -1e9 : line.y() - (std::max(_lineHeight, line.height()) - line.height()) / 2;
        const double nextTop = i + 1 < count ? _layout->lineAt(i + 1).y() : 1e9;
        if (y >= top && y < nextTop)
            return i;
    }
    return count - 1;
}

int BubbleTextBlock::cursorAt(QPointF local) const
{
    const int index = lineAt(local.y());
    if (index < 0)
        return 0;
    return _emoji.toText(_layout->lineAt(index).xToCursor(local.x()));
}

bool BubbleTextBlock::isOverText(QPointF local) const
{
    // The height is checked here because the line lookup accepts points above and below the text.
    if (!_layout || _layout->lineCount() == 0 || local.y() < 0 || local.y() >= _size.height())
        return false;
    const QTextLine line = _layout->lineAt(lineAt(local.y()));
    return local.x() >= line.x() && local.x() <= line.x() + line.naturalTextWidth();
}

const BubbleTextBlock::Link *BubbleTextBlock::linkAt(QPointF local) const
{
    if (_links.isEmpty() || !isOverText(local))
        return nullptr;
    const QTextLine line = _layout->lineAt(lineAt(local.y()));
    // Takes the character under the point, not the nearest gap between two: on the right half of a
    // link's last character the nearest gap is the link's end, which the test below excludes.
    const int offset = _emoji.toText(line.xToCursor(local.x(), QTextLine::CursorOnCharacter));
    for (const Link &link : _links)
        if (offset >= link.start && offset < link.end)
            return &link;
    return nullptr;
}

QStringList elidedLines(const QString &whole, const QFont &font, double width, int maxLines)
{
    QStringList lines;
    if (whole.isEmpty() || maxLines <= 0 || width <= 0)
        return lines;
    // A few lines never show more than the cap holds; the layout below would shape all of it.
    const QString text = capLineText(whole, maxLines);
    QTextLayout layout(withLineSeparators(text), font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // With a limit of 3 this holds once two lines are stored, so the third is the one cut.
        if (lines.size() + 1 == maxLines) {
            // The last allowed line takes everything that is left, cut with an ellipsis.
            const QString rest = text.mid(line.textStart()).simplified();
            lines.append(QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        // Cut from `text`, whose offsets match the layout's; trimming drops the line break or
        // space that ended the line.
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

double widestLine(const QStringList &lines, const QFont &font)
{
    const QFontMetricsF metrics(font);
    double widest = 0;
    for (const QString &line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // Rounded up so that a whole-number width still holds the widest line; an empty list gives 0.
    return std::ceil(widest);
}

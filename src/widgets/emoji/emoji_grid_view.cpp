/*
 * Paints a list of emoji as square cells in one widget and turns mouse input into cell indices.
 * cellRect and indexAt map in opposite directions over the same cell size and spacing, and
 * painting, hover and clicks rely on them agreeing. A press starts a one-shot timer: if it fires
 * on a cell with variants it emits variantsRequested, and the release then emits no click. Variant
 * flags belong to the current list, so they have to be set after setEmoji, which clears them.
 */
#include "widgets/emoji/emoji_grid_view.h"

#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

EmojiGridView::EmojiGridView(Look look, QWidget *parent) : QWidget(parent), _look(look)
{
    // Without tracking, moves arrive only while a button is held and hover would not work.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    _longPress.setSingleShot(true);
    connect(&_longPress, &QTimer::timeout, this, [this] {
        if (_pressed >= 0 && hasVariants(_pressed)) {
            _longPressed = true;
            Q_EMIT variantsRequested(_pressed);
        }
    });
}

QFont EmojiGridView::emojiFont(int pixelSize)
{
    QFont font;
    static const bool noto = QFontDatabase::hasFamily(QStringLiteral("Noto Color Emoji"));
    if (noto)
        font.setFamilies({QStringLiteral("Noto Color Emoji")});
    // QFont accepts only pixel sizes above zero.
    font.setPixelSize(std::max(pixelSize, 1));
    return font;
}

void EmojiGridView::setEmoji(QStringList emoji)
{
    _emoji = std::move(emoji);
    _variants.clear();
    // Old indices may lie beyond the end of the new list.
    _hovered = -1;
    _pressed = -1;
    updateGeometry();
    update();
}

void EmojiGridView::setHasVariants(QList<bool> flags)
{
    _variants = std::move(flags);
    update();
}

bool EmojiGridView::hasVariants(int index) const
{
    // There may be fewer flags than emoji; an index without a flag, or -1, has no variants.
    return index >= 0 && index < _variants.size() && _variants[index];
}

int EmojiGridView::cellSizeFor(int width) const
{
    const int columns = std::max(_look.columns, 1);
    // Spacing also surrounds the grid, hence one gap more than columns: width 404 with 10 columns
    // and spacing 4 gives (404 - 44) / 10 = 36. Pixels left over from the division stay empty at
    // the right.
    return std::max((width - _look.spacing * (columns + 1)) / columns, 1);
}

int EmojiGridView::cellSize() const
{
    return cellSizeFor(width());
}

int EmojiGridView::heightForWidth(int width) const
{
    const int columns = std::max(_look.columns, 1);
    // Rounds up: 12 emoji in 10 columns need (12 + 9) / 10 = 2 rows, so with a 36 px cell and
    // spacing 4 the height is 4 + 2 × 40 = 84.
    const int rows = static_cast<int>((_emoji.size() + columns - 1) / columns);
    return _look.spacing + rows * (cellSizeFor(width) + _look.spacing);
}

QSize EmojiGridView::sizeHint() const
{
    const int width = std::max(this->width(), _look.columns * (_look.emojiSize + 12));
    return {width, heightForWidth(width)};
}

QRect EmojiGridView::cellRect(int index) const
{
    if (index < 0 || index >= _emoji.size())
        return {};
    const int cell = cellSize();
    const int columns = std::max(_look.columns, 1);
    const int row = index / columns;
    const int column = index % columns;
    return {_look.spacing + column * (cell + _look.spacing), _look.spacing + row * (cell + _look.spacing), cell, cell};
}

int EmojiGridView::indexAt(QPoint pos) const
{
    const int cell = cellSize();
    const int step = cell + _look.spacing;
    // Integer division rounds toward zero, so a small negative offset would otherwise land in row
    // or column 0.
    if (pos.x() < _look.spacing || pos.y() < _look.spacing)
        return -1;
    const int column = (pos.x() - _look.spacing) / step;
    const int row = (pos.y() - _look.spacing) / step;
    // The remainder tells a cell from the gap after it: with cell 36 and step 40, offsets 36 to 39
    // hit nothing.
    if (column >= _look.columns || (pos.x() - _look.spacing) % step >= cell || (pos.y() - _look.spacing) % step >= cell)
        return -1;
    const int index = row * _look.columns + column;
    return index < _emoji.size() ? index : -1;
}

void EmojiGridView::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const int cell = cellSize();
    // A 30 px cell gives a 22 px glyph; a 42 px cell would allow 31 but is capped by an emojiSize
    // of 28.
    const int glyph = std::min(_look.emojiSize, std::max(cell * 3 / 4, 1));
    p.setFont(emojiFont(glyph));
    const int step = cell + _look.spacing;
    const int columns = std::max(_look.columns, 1);
    const int firstRow = std::max((event->rect().top() - _look.spacing) / std::max(step, 1), 0);
    const int lastRow = (event->rect().bottom() - _look.spacing) / std::max(step, 1);
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = 0; column < columns; ++column) {
            const int index = row * columns + column;
            // Indices rise in painting order, so the first one past the end finishes the whole
            // paint.
            if (index >= _emoji.size())
                return;
            const QRect box = cellRect(index);
            if (index == _hovered && _look.highlight.isValid()) {
                p.setPen(Qt::NoPen);
                p.setBrush(_look.highlight);
                p.drawRoundedRect(box, _look.cornerRadius, _look.cornerRadius);
            }
            // The highlight and the notch leave NoPen set, and drawText needs a pen.
            p.setPen(palette().color(QPalette::WindowText));
            p.drawText(box, Qt::AlignCenter, _emoji[index]);
            if (hasVariants(index)) {
                // A small corner notch tells that a long press offers skin tones.
                QPainterPath notch;
                notch.moveTo(box.right() - 1, box.bottom() - 6);
                notch.lineTo(box.right() - 1, box.bottom() - 1);
                notch.lineTo(box.right() - 6, box.bottom() - 1);
                notch.closeSubpath();
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(128, 128, 128, 160));
                p.drawPath(notch);
            }
        }
    }
}

void EmojiGridView::setHovered(int index)
{
    if (index == _hovered)
        return;
    // Taken before _hovered changes, so both the old and the new cell get repainted; for -1 the
    // rectangle is empty.
    const QRect before = cellRect(_hovered);
    _hovered = index;
    update(before);
    update(cellRect(_hovered));
    setCursor(index >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void EmojiGridView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    _pressed = indexAt(event->position().toPoint());
    _longPressed = false;
    if (_pressed >= 0)
        _longPress.start(kLongPressMs);
}

void EmojiGridView::mouseMoveEvent(QMouseEvent *event)
{
    const int index = indexAt(event->position().toPoint());
    setHovered(index);
    // Leaving the cell cancels the long press but keeps _pressed: returning and releasing there
    // still counts as a click.
    if (_pressed >= 0 && index != _pressed)
        _longPress.stop();
}

void EmojiGridView::mouseReleaseEvent(QMouseEvent *event)
{
    _longPress.stop();
    const int pressed = std::exchange(_pressed, -1);
    if (event->button() != Qt::LeftButton || _longPressed || pressed < 0)
        return;
    if (indexAt(event->position().toPoint()) == pressed)
        Q_EMIT emojiClicked(pressed);
}

void EmojiGridView::leaveEvent(QEvent *)
{
    setHovered(-1);
}

void EmojiGridView::contextMenuEvent(QContextMenuEvent *event)
{
    const int index = indexAt(event->pos());
    if (hasVariants(index))
        Q_EMIT variantsRequested(index);
}

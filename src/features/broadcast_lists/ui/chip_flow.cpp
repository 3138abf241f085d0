/*
 * Lays out labelled pills in rows that wrap at the widget's width, paints them and reports clicks
 * on their close marks. layoutFor() is the single source of geometry: its result is kept in
 * `_rects` for painting and hit testing, and computed afresh to answer height queries. `_rects`
 * runs parallel to the chips, so it is rebuilt whenever the chips or the width change.
 */
#include "features/broadcast_lists/ui/chip_flow.h"

#include "features/broadcast_lists/ui/broadcast_style.h"
#include "widgets/desktop_typography.h"
#include "widgets/shell_glyphs.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kChipHeight = 32;
constexpr int kChipGap = 8;
constexpr int kChipPadding = 12;
constexpr int kInitialSize = 24;
constexpr int kCloseSize = 16;
constexpr int kMaxLabelWidth = 220;

QFont chipFont()
{
    return DesktopTypography::sansFont(400, 13);
}

} // namespace

ChipFlow::ChipFlow(bool closable, QWidget *parent) : QWidget(parent), _closable(closable)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes layouts ask heightForWidth(), without which wrapped rows would get no extra height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ChipFlow::setChips(QList<Chip> chips)
{
    _chips = std::move(chips);
    // Rebuilt here because new chips need not bring a resize event.
    _rects = layoutFor(width());
    updateGeometry();
    update();
}

QStringList ChipFlow::labels() const
{
    QStringList labels;
    for (const Chip &chip : _chips)
        labels.append(chip.label);
    return labels;
}

int ChipFlow::chipWidth(const Chip &chip) const
{
    const int text = qMin(QFontMetrics(chipFont()).horizontalAdvance(chip.label), kMaxLabelWidth);
    // The circle starts nearer the edge than text does, so half a padding is taken off. A 50 pixel
    // label with initial and close mark gives 24 + 50 + 24 + 22 = 120.
    return kChipPadding * 2 + text + (chip.withInitial ? kInitialSize + 6 - kChipPadding / 2 : 0) + (_closable ? kCloseSize + 6 : 0);
}

QList<QRect> ChipFlow::layoutFor(int width) const
{
    QList<QRect> rects;
    int x = 0;
    int y = 0;
    for (const Chip &chip : _chips) {
        // A chip wider than the row is cut to the row's width, and never below one pixel.
        const int w = qMin(chipWidth(chip), qMax(width, 1));
        // Testing x > 0 keeps the first chip of a row from wrapping and leaving an empty row. At
        // width 300, three chips of 120 land at x 0 and 128, then at x 0, y 40.
        if (x > 0 && x + w > width) {
            x = 0;
            y += kChipHeight + kChipGap;
        }
        rects.append(QRect(x, y, w, kChipHeight));
        x += w + kChipGap;
    }
    return rects;
}

int ChipFlow::heightForWidth(int width) const
{
    const QList<QRect> rects = layoutFor(width);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: two rows give 71 + 1 =
    // 72.
    return rects.isEmpty() ? 0 : rects.last().bottom() + 1;
}

QSize ChipFlow::sizeHint() const
{
    return {320, heightForWidth(width() > 0 ? width() : 320)};
}

QRect ChipFlow::chipRect(int index) const
{
    // An index out of range gives a null rectangle.
    return _rects.value(index);
}

QRect ChipFlow::closeRect(int index) const
{
    const QRect chip = chipRect(index);
    // For a 120 wide chip at the origin the mark starts at 119 - 6 - 16 = 97.
    return QRect(chip.right() - kChipPadding / 2 - kCloseSize, chip.center().y() - kCloseSize / 2, kCloseSize, kCloseSize);
}

void ChipFlow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _rects = layoutFor(width());
    // Asks for a new layout pass only if the height no longer fits the rows.
    if (height() != heightForWidth(width()))
        updateGeometry();
}

void ChipFlow::paintEvent(QPaintEvent *)
{
    const BroadcastStyle style = BroadcastStyle::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(chipFont());
    const QColor fill = style.dark ? QColor(0xFF2A3942) : QColor(0xFFE9EDEF);
    for (int i = 0; i < _chips.size() && i < _rects.size(); ++i) {
        const Chip &chip = _chips.at(i);
        const QRect rect = _rects.at(i);
        QPainterPath pill;
        pill.addRoundedRect(QRectF(rect), kChipHeight / 2.0, kChipHeight / 2.0);
        painter.fillPath(pill, fill);
        int left = rect.left() + kChipPadding;
        if (chip.withInitial) {
            const QRect circle(rect.left() + 4, rect.center().y() - kInitialSize / 2, kInitialSize, kInitialSize);
            painter.setPen(Qt::NoPen);
            painter.setBrush(style.accent);
            painter.drawEllipse(circle);
            painter.setPen(Qt::white);
            painter.setFont(DesktopTypography::sansFont(600, 11));
            painter.drawText(circle, Qt::AlignCenter, chip.label.left(1).toUpper());
            // Restores the label font after the smaller, bolder one of the initial.
            painter.setFont(chipFont());
            left = circle.right() + 6;
        }
        const int right = _closable ? closeRect(i).left() - 6 : rect.right() - kChipPadding;
        painter.setPen(style.text);
        painter.drawText(QRect(left, rect.top(), right - left, rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(chipFont()).elidedText(chip.label, Qt::ElideMiddle, right - left));
        if (_closable)
            ShellGlyphs::paint(painter, ShellGlyph::close, QRectF(closeRect(i)), style.muted);
    }
}

void ChipFlow::mouseReleaseEvent(QMouseEvent *event)
{
    if (!_closable || event->button() != Qt::LeftButton)
        return;
    for (int i = 0; i < _rects.size(); ++i) {
        // The target is 4 pixels larger on each side than the painted mark.
        if (closeRect(i).adjusted(-4, -4, 4, 4).contains(event->position().toPoint())) {
            Q_EMIT removeRequested(i);
            // Stops at once, as a receiver may call setChips() and replace the rectangles being
            // looped over.
            return;
        }
    }
}

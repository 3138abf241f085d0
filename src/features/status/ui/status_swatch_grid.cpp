/*
 * Lays out and paints a wrapping row of colour circles and turns clicks and arrow keys into a
 * selection. Painting and hit testing both ask swatchRect, which works from the current width, so
 * a click lands on the circle that was drawn there. heightForWidth uses the same column rule for
 * the width a layout proposes. User input goes through setSelected and then emits chosen, while a
 * call to setSelected from outside emits nothing.
 */
#include "features/status/ui/status_swatch_grid.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

StatusSwatchGrid::StatusSwatchGrid(QList<QColor> colours, QColor outline, QWidget *parent)
    : QWidget(parent), _colours(std::move(colours)), _outline(std::move(outline))
{
    setObjectName(QStringLiteral("StatusSwatches"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void StatusSwatchGrid::setSelected(int index)
{
    // With no colours the upper bound below would be -1, and clamp needs its bounds in order.
    if (_colours.isEmpty())
        return;
    _selected = std::clamp(index, 0, count() - 1);
    update();
}

int StatusSwatchGrid::columnsFor(int width) const
{
    // The added spacing stands for the gap the last column doesn't have: 168 gives 180 / 60 = 3
    // columns, 167 gives 2. At least one column is returned because callers divide by the result.
    return std::clamp((width + kSpacing) / (kDiameter + kSpacing), 1, std::max(1, count()));
}

QRect StatusSwatchGrid::swatchRect(int index) const
{
    const int columns = columnsFor(width());
    return {(index % columns) * (kDiameter + kSpacing), (index / columns) * (kDiameter + kSpacing), kDiameter, kDiameter};
}

int StatusSwatchGrid::heightForWidth(int width) const
{
    if (_colours.isEmpty())
        return 0;
    const int columns = columnsFor(width);
    // Rounds up: five circles in three columns make (5 + 2) / 3 = 2 rows, 2 * 48 + 12 = 108 high.
    const int rows = (count() + columns - 1) / columns;
    return rows * kDiameter + (rows - 1) * kSpacing;
}

QSize StatusSwatchGrid::sizeHint() const
{
    const int oneRow = count() * kDiameter + std::max(0, count() - 1) * kSpacing;
    return {oneRow, heightForWidth(oneRow)};
}

QSize StatusSwatchGrid::minimumSizeHint() const
{
    // One swatch; the rows a width needs come from heightForWidth, not from the narrowest case.
    return {kDiameter, kDiameter};
}

void StatusSwatchGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new width may change the number of rows, and with it the height the layout should give.
    updateGeometry();
}

void StatusSwatchGrid::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < count(); ++i) {
        const QRectF circle = QRectF(swatchRect(i)).adjusted(1, 1, -1, -1);
        p.setPen(Qt::NoPen);
        p.setBrush(_colours.at(i));
        p.drawEllipse(circle);
        if (i != _selected)
            continue;
        // A pen is centred on its path, so moving in by half its width keeps the white ring inside
        // the circle.
        const double inset = kSelectedBorder / 2.0;
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, kSelectedBorder));
        p.drawEllipse(circle.adjusted(inset, inset, -inset, -inset));
        p.setPen(QPen(_outline, 1.5));
        p.drawEllipse(circle.adjusted(-0.25, -0.25, 0.25, 0.25));
    }
}

void StatusSwatchGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    for (int i = 0; i < count(); ++i) {
        const QRect hit = swatchRect(i);
        const QPoint offset = event->position().toPoint() - hit.center();
        // Compares squared distances with 24 * 24 = 576, so the corners of a swatch's square don't
        // count as hits.
        if (QPoint::dotProduct(offset, offset) <= (kDiameter / 2) * (kDiameter / 2)) {
            setSelected(i);
            Q_EMIT chosen(i);
            return;
        }
    }
}

void StatusSwatchGrid::keyPressEvent(QKeyEvent *event)
{
    int step = 0;
    if (event->key() == Qt::Key_Right)
        step = 1;
    else if (event->key() == Qt::Key_Left)
        step = -1;
    if (step == 0 || _colours.isEmpty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Adding count() keeps the remainder from going negative: Left from 0 among five gives (0 - 1
    // + 5) % 5 = 4.
    setSelected((_selected + step + count()) % count());
    Q_EMIT chosen(_selected);
}

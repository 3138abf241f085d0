/*
 * Paints a bottom sheet and resizes it as its top handle is dragged. The height is kept as a
 * fraction of the window's height, which sizeHint turns into pixels; mouse moves go through
 * dragBy, which changes the fraction and has the enclosing modal lay the sheet out again.
 */
#include "widgets/desktop_draggable_sheet.h"

#include "widgets/centred_modal.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
constexpr int kWidth = 640;
}

DesktopDraggableSheet::DesktopDraggableSheet(QWidget *content, bool dark, QWidget *window, QWidget *parent)
    : QWidget(parent), _window(window), _dark(dark)
{
    setObjectName(QStringLiteral("DesktopDraggableSheet"));
    setMaximumWidth(kWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, kHandleHeight, 0, 0);
    column->addWidget(content);
}

DesktopDraggableSheet::DesktopDraggableSheet(QWidget *content, bool dark, QWidget *window, double initial, double min, double max)
    : DesktopDraggableSheet(content, dark, window)
{
    _fraction = initial;
    _minFraction = min;
    _maxFraction = max;
}

int DesktopDraggableSheet::windowHeight() const
{
    // The QPointer turns null once the window is destroyed; 600 then stands in for its height.
    return _window ? _window->height() : 600;
}

QSize DesktopDraggableSheet::sizeHint() const
{
    return {kWidth, qRound(windowHeight() * _fraction)};
}

void DesktopDraggableSheet::dragBy(int dy)
{
    // Dragging up is negative and adds height: in an 800 px window, -80 takes 0.75 to 0.85. qMax
    // avoids dividing by zero.
    const double next = qBound(_minFraction, _fraction - double(dy) / qMax(1, windowHeight()), _maxFraction);
    if (qFuzzyCompare(next, _fraction))
        return;
    _fraction = next;
    updateGeometry();
    // The modal lays its content out again when the content asks for another size.
    if (CentredModal *modal = CentredModal::enclosing(this))
        modal->setAnchoredToBottom(true);
}

void DesktopDraggableSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The shape runs 16 px past the bottom, so the lower rounded corners fall outside the widget
    // and only the top ones show.
    shape.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 16), 16, 16);
    p.fillPath(shape, _dark ? QColor(0x1F, 0x2C, 0x34) : QColor(Qt::white));
    p.setPen(Qt::NoPen);
    p.setBrush(_dark ? QColor(0x3B, 0x4A, 0x54) : QColor(0xC8, 0xCE, 0xD2));
    p.drawRoundedRect(QRectF(width() / 2.0 - 18, 10, 36, 4), 2, 2);
}

void DesktopDraggableSheet::mousePressEvent(QMouseEvent *event)
{
    // Global coordinates, because the sheet's top edge moves during the drag and local ones would
    // shift with it.
    if (event->position().y() < kHandleHeight)
        _dragFrom = qRound(event->globalPosition().y());
}

void DesktopDraggableSheet::mouseMoveEvent(QMouseEvent *event)
{
    if (!_dragFrom)
        return;
    const int y = qRound(event->globalPosition().y());
    dragBy(y - *_dragFrom);
    // Each move counts from the last one, so after overshooting a limit the sheet follows as soon
    // as the pointer turns back.
    _dragFrom = y;
}

void DesktopDraggableSheet::mouseReleaseEvent(QMouseEvent *)
{
    _dragFrom.reset();
}

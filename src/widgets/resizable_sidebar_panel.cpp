/*
 * Shows a sidebar panel whose right edge can be dragged. Mouse moves land on a handle widget
 * beside the panel, which passes whole-pixel steps to dragBy(); that stores a drag width and
 * applies it as the fixed width, and the resize and move events put the handle back on the edge.
 * endDrag() turns the drag width into the initial width and emits widthChanged. The handle belongs
 * to the panel's parent, so each side holds the other through a QPointer.
 */
#include "widgets/resizable_sidebar_panel.h"

#include "widgets/desktop_shell_colors.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>

namespace {
constexpr int kHandleWidth = 6;
constexpr int kCornerRadius = 16;

QColor borderColor(bool dark)
{
    return QColor::fromRgba(dark ? 0xFF2A3942 : 0xFFE9EDEF);
}
} // namespace

// The strip over the panel's right edge, half inside and half outside it: it lives beside the
// panel in the panel's parent so it can reach past the edge.
class SidebarDragHandle : public QWidget {
public:
    SidebarDragHandle(ResizableSidebarPanel *panel, bool dark) : QWidget(panel->parentWidget()), _panel(panel), _dark(dark)
    {
        setObjectName(QStringLiteral("sidebarDragHandle"));
        setCursor(Qt::SplitHCursor);
        setAttribute(Qt::WA_NoSystemBackground);
        // 0 is the resting line, 1 the dragging one; width and colour move linearly between them.
        _look->setDuration(120);
        connect(_look, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            _progress = v.toDouble();
            update();
        });
    }

    // Starts from the current progress, so a change of mind halfway does not jump. The call made
    // during the panel's construction does nothing: an unset end value reads as 0.0, which equals
    // both the target and the progress.
    void followDragging(bool dragging)
    {
        const double target = dragging ? 1.0 : 0.0;
        if (_look->endValue().toDouble() == target && (_look->state() == QAbstractAnimation::Running || _progress == target))
            return;
        _look->stop();
        _look->setStartValue(_progress);
        _look->setEndValue(target);
        _look->start();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QColor rest = borderColor(_dark);
        const QColor drag = QColor::fromRgba(DesktopShellColors::accent);
        auto mix = [t = _progress](double a, double b) { return a + (b - a) * t; };
        QColor color = QColor::fromRgbF(static_cast<float>(mix(rest.redF(), drag.redF())), static_cast<float>(mix(rest.greenF(), drag.greenF())),
                                        static_cast<float>(mix(rest.blueF(), drag.blueF())), static_cast<float>(mix(0.85, 0.55)));
        // At rest a 1 px line starts at 2.5 in the 6 px strip, while dragging a 3 px line starts
        // at 1.5, so the line grows around its centre.
        const double lineWidth = mix(1.0, 3.0);
        p.fillRect(QRectF((width() - lineWidth) / 2, 0, lineWidth, height()), color);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            _lastX = event->globalPosition().x();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!_lastX || !_panel)
            return;
        // Global coordinates, because the strip moves along with the edge and local ones would
        // shift under the pointer.
        const double x = event->globalPosition().x();
        const int dx = static_cast<int>(std::lround(x - *_lastX));
        if (dx == 0)
            return;
        // Advances by the whole step rather than to the pointer, so fractions add up: from 100.0 a
        // move to 100.4 gives no step, then 100.6 gives 1 and leaves 101.0.
        _lastX = *_lastX + dx;
        _panel->dragBy(dx);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton || !_lastX)
            return;
        _lastX.reset();
        // A click that made no step never set the dragging state, so it reports no width.
        if (_panel && _panel->isDragging())
            _panel->endDrag();
    }

private:
    QPointer<ResizableSidebarPanel> _panel;
    bool _dark;
    std::optional<double> _lastX;
    QVariantAnimation *_look = new QVariantAnimation(this);
    double _progress = 0.0;
};

ResizableSidebarPanel::ResizableSidebarPanel(int initialWidth, int minimumWidth, int maximumWidth, bool dark, QWidget *content,
                                             QWidget *parent)
    : QWidget(parent), _initialWidth(initialWidth), _minimumWidth(minimumWidth), _maximumWidth(maximumWidth), _dark(dark),
      _content(content)
{
    setObjectName(QStringLiteral("resizableSidebarPanel"));
    _content->setParent(this);
    if (parentWidget())
        _handle = new SidebarDragHandle(this, dark);
    applyWidth();
}

// The parent may have deleted the handle already; the QPointer is then null and the delete does
// nothing.
ResizableSidebarPanel::~ResizableSidebarPanel()
{
    delete _handle.data();
}

QWidget *ResizableSidebarPanel::dragHandle() const
{
    return _handle.data();
}

// std::clamp needs minimumWidth <= maximumWidth. A width of 300 moved by 50 within 240 to 320
// gives 320.
int ResizableSidebarPanel::draggedWidth(int width, int dx, int minimumWidth, int maximumWidth)
{
    return std::clamp(width + dx, minimumWidth, maximumWidth);
}

// A width that arrives during a drag is only stored, and endDrag() then overwrites it with the
// dragged one.
void ResizableSidebarPanel::setInitialWidth(int width)
{
    _initialWidth = width;
    if (_dragging)
        return;
    _dragWidth.reset();
    applyWidth();
}

void ResizableSidebarPanel::dragBy(int dx)
{
    _dragWidth = draggedWidth(effectiveWidth(), dx, _minimumWidth, _maximumWidth);
    _dragging = true;
    applyWidth();
}

void ResizableSidebarPanel::endDrag()
{
    // Read before the reset, after which effectiveWidth() would fall back to the old initial
    // width.
    const int finalWidth = effectiveWidth();
    _dragWidth.reset();
    _dragging = false;
    // Until the parent answers with a new initial width, the sidebar keeps the dragged one.
    _initialWidth = finalWidth;
    applyWidth();
    // Emitted last, so a slot that calls setInitialWidth() finds the drag already over and its
    // width is applied.
    Q_EMIT widthChanged(finalWidth);
}

void ResizableSidebarPanel::applyWidth()
{
    setFixedWidth(effectiveWidth());
    if (_handle)
        _handle->followDragging(_dragging);
}

void ResizableSidebarPanel::placeHandle()
{
    if (!_handle)
        return;
    // right() is the last column inside the panel, so adding 1 gives the edge: at x 72 and width
    // 300 the edge is 372 and the strip covers 369 to 374.
    _handle->setGeometry(geometry().right() + 1 - kHandleWidth / 2, geometry().top(), kHandleWidth, height());
    _handle->raise();
    // A sibling does not hide along with the panel, so its visibility is copied here.
    _handle->setVisible(isVisible());
}

void ResizableSidebarPanel::resizeEvent(QResizeEvent *)
{
    _content->setGeometry(0, 0, width() - 1, height());
    // The mask joins everything below the corner, the top strip to the right of it and a 32 px
    // circle whose upper left quarter rounds the corner. Without it the content would paint over
    // the rounding.
    QRegion mask(0, kCornerRadius, width(), height() - kCornerRadius);
    mask += QRegion(kCornerRadius, 0, width() - kCornerRadius, kCornerRadius);
    mask += QRegion(0, 0, 2 * kCornerRadius, 2 * kCornerRadius, QRegion::Ellipse);
    _content->setMask(mask);
    placeHandle();
}

void ResizableSidebarPanel::moveEvent(QMoveEvent *)
{
    placeHandle();
}

bool ResizableSidebarPanel::event(QEvent *event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
        placeHandle();
    return QWidget::event(event);
}

void ResizableSidebarPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath body;
    body.moveTo(0, height());
    body.lineTo(0, kCornerRadius);
    // Runs from the left point (0, 16) clockwise to the top point (16, 0); in Qt a negative sweep
    // is clockwise.
    body.arcTo(QRectF(0, 0, 2 * kCornerRadius, 2 * kCornerRadius), 180, -90);
    body.lineTo(width(), 0);
    body.lineTo(width(), height());
    body.closeSubpath();
    p.fillPath(body, QColor::fromRgba(_dark ? 0xFF111B21 : 0xFFFFFFFF));
    p.fillRect(QRect(width() - 1, 0, 1, height()), borderColor(_dark));
}

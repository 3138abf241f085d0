/*
 * Lays a page over the right part of a window and slides it in and out. One animation value drives
 * it all: each change is stored and place() then refits the route, moves the page and repaints the
 * scrim. Both directions share one animation object, and only a run that ends after pop() marks
 * the route closed.
 */
#include "widgets/constrained_slide_right_route.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace {
// The standard "ease" curve: cubic Bézier (0.25, 0.1, 0.25, 1.0).
QEasingCurve easeCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.25, 0.1), QPointF(0.25, 1.0), QPointF(1.0, 1.0));
    return curve;
}
} // namespace

ConstrainedSlideRightRoute *ConstrainedSlideRightRoute::push(QWidget *context, QWidget *page)
{
    auto *route = new ConstrainedSlideRightRoute(context->window(), page);
    route->show();
    route->raise();
    route->_animation->start();
    page->setFocus(Qt::OtherFocusReason);
    return route;
}

ConstrainedSlideRightRoute *ConstrainedSlideRightRoute::enclosing(const QWidget *page)
{
    for (QObject *up = page ? page->parent() : nullptr; up; up = up->parent())
        if (auto *route = qobject_cast<ConstrainedSlideRightRoute *>(up))
            return route;
    return nullptr;
}

ConstrainedSlideRightRoute::ConstrainedSlideRightRoute(QWidget *window, QWidget *page)
    : NavigatorSurface(window), _page(page), _animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("constrainedSlideRightRoute"));
    page->setParent(this);
    // The scrim is painted under the page as well, so a page without its own fill would let it
    // show through.
    page->setAutoFillBackground(true);
    // No layout sizes the route, so it must watch the window for resizes.
    window->installEventFilter(this);
    _animation->setDuration(kDurationMs);
    _animation->setStartValue(0.0);
    _animation->setEndValue(1.0);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _value = v.toDouble();
        place();
    });
    // This also fires when the opening run ends; _popping tells the two apart.
    connect(_animation, &QVariantAnimation::finished, this, [this] {
        if (_popping)
            markClosed();
    });
    place();
}

QRect ConstrainedSlideRightRoute::coveredRect() const
{
    return QRect(kLeftInset, 0, std::max(0, width() - kLeftInset), height());
}

int ConstrainedSlideRightRoute::pageLeft(double value, int windowWidth)
{
    const int area = std::max(0, windowWidth - kLeftInset);
    // With a window 1200 px wide the area is 800: value 0 gives 1200, just past the right edge,
    // and value 1 gives 400.
    return kLeftInset + static_cast<int>(std::lround(area * (1.0 - easeCurve().valueForProgress(value))));
}

void ConstrainedSlideRightRoute::pop()
{
    // A second call must not restart a closing run.
    if (_popping || isClosed())
        return;
    _popping = true;
    _animation->stop();
    _animation->setStartValue(_value);
    _animation->setEndValue(0.0);
    // The way back takes the same time from fully open, less from part of the way.
    _animation->setDuration(std::max(1, static_cast<int>(kDurationMs * _value)));
    _animation->start();
}

void ConstrainedSlideRightRoute::place()
{
    setGeometry(parentWidget()->rect());
    // The page may have been deleted meanwhile, which empties the pointer. Its width stays that of
    // the whole covered area, so it slides without being laid out anew.
    if (_page)
        _page->setGeometry(pageLeft(_value, width()), 0, coveredRect().width(), height());
    update();
}

bool ConstrainedSlideRightRoute::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return NavigatorSurface::eventFilter(watched, event);
}

void ConstrainedSlideRightRoute::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The alpha peaks at 30 %; at value 0.5 it is 0.3 * 0.5 * 255 = 38.25, rounded to 38.
    p.fillRect(coveredRect(), QColor(0, 0, 0, static_cast<int>(std::lround(0.3 * _value * 255))));
}

void ConstrainedSlideRightRoute::mousePressEvent(QMouseEvent *event)
{
    // The route is modal: what lies below waits, and a click beside the page does nothing.
    event->accept();
}

/*
 * Moves a row of pages sideways by a single fractional position counted in pages: at 1.5, pages 1
 * and 2 each show half. The animation and a drag both change that position, then create the pages
 * it needs and place them. A finished animation or a jump ends in settle(), which makes a whole
 * page current and releases the distant ones. Mouse events arrive through an event filter on the
 * pages and their child widgets, and both a finished drag and the wheel hand over to goToPage().
 */
#include "features/media_gallery/ui/media_page_view.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>

namespace {
// Sideways distance in pixels a press must exceed before it counts as a drag, so a slightly shaky
// click still reaches the page.
constexpr double kDragStart = 10.0;
// A drag over this part of a page turns it.
constexpr double kTurnFraction = 0.25;
} // namespace

MediaPageView::MediaPageView(int count, int initialIndex, PageFactory factory, QWidget *parent)
    : QWidget(parent), _count(count), _current(initialIndex), _position(initialIndex), _factory(std::move(factory))
{
    setObjectName(QStringLiteral("mediaPageView"));
    _animation.setDuration(kAnimationMs);
    _animation.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _position = v.toDouble();
        ensurePages();
        place();
    });
    // Stopping an animation part way does not emit finished, so an interrupted move never settles
    // on the page it was passing.
    connect(&_animation, &QVariantAnimation::finished, this, [this] { settle(static_cast<int>(std::lround(_position))); });
    // The factory is called from here, so whatever it uses must be ready before the pager is
    // constructed.
    ensurePages();
}

void MediaPageView::goToPage(int index)
{
    if (index < 0 || index >= _count)
        return;
    _animation.stop();
    // Starts from where the pages stand now, so a call in mid-move does not make them leap: at 1.4
    // a call for page 3 runs from 1.4 to 3.
    _animation.setStartValue(_position);
    _animation.setEndValue(static_cast<double>(index));
    _animation.start();
}

void MediaPageView::jumpToPage(int index)
{
    if (index < 0 || index >= _count)
        return;
    _animation.stop();
    _position = index;
    settle(index);
}

void MediaPageView::settle(int index)
{
    _position = index;
    // Compared before _current is overwritten. The signal goes out last, when the pages are
    // already in place for its handlers.
    const bool changed = index != _current;
    _current = index;
    // Only the current page and its neighbours stay.
    for (auto it = _pages.begin(); it != _pages.end();) {
        if (std::abs(it.key() - index) > 1) {
            // The pointer is null if the page was destroyed elsewhere. deleteLater() waits for the
            // event loop, so a page is not destroyed inside its own event.
            if (it.value())
                it.value()->deleteLater();
            it = _pages.erase(it);
        } else {
            ++it;
        }
    }
    ensurePages();
    place();
    if (changed)
        Q_EMIT currentChanged(index);
}

void MediaPageView::ensurePages()
{
    // Covers the visible pages and one more on either side: position 1.5 of five pages gives 0 to
    // 3, position 2 gives 1 to 3.
    const int low = std::max(0, static_cast<int>(std::floor(_position)) - 1);
    const int high = std::min(_count - 1, static_cast<int>(std::ceil(_position)) + 1);
    for (int i = low; i <= high; ++i) {
        if (_pages.value(i))
            continue;
        QWidget *page = _factory(i, this);
        // Nothing is stored for a null page, so the factory is asked again on the next call.
        if (!page)
            continue;
        _pages.insert(i, page);
        watch(page);
        page->show();
    }
}

void MediaPageView::watch(QWidget *page)
{
    page->installEventFilter(this);
    // The search is recursive but runs once, so child widgets must exist when the factory returns
    // for drags on them to be seen.
    for (QWidget *child : page->findChildren<QWidget *>())
        child->installEventFilter(this);
}

void MediaPageView::place()
{
    // With position 1.25 and a width of 800, page 1 sits at -200 and page 2 at 600.
    for (auto it = _pages.cbegin(); it != _pages.cend(); ++it)
        if (it.value())
            it.value()->setGeometry(static_cast<int>(std::lround((it.key() - _position) * width())), 0, width(), height());
}

void MediaPageView::resizeEvent(QResizeEvent *)
{
    place();
}

bool MediaPageView::claimsDrag(QObject *watched) const
{
    // Walks up to the pager, so the property on a container also covers the widgets inside it.
    for (QObject *o = watched; o && o != this; o = o->parent())
        if (o->property("claimsDrag").toBool())
            return true;
    return false;
}

bool MediaPageView::eventFilter(QObject *watched, QEvent *event)
{
    if (!_swipeEnabled || _count < 2)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        _pressed = mouse->button() == Qt::LeftButton && !claimsDrag(watched);
        // Global coordinates are needed because the page moves along with the drag, which would
        // shift local ones.
        _pressX = mouse->globalPosition().x();
        _pressPosition = _position;
        _dragging = false;
        return false;
    }
    case QEvent::MouseMove: {
        if (!_pressed)
            return false;
        const double dx = static_cast<QMouseEvent *>(event)->globalPosition().x() - _pressX;
        if (!_dragging && std::abs(dx) > kDragStart) {
            _dragging = true;
            _animation.stop();
        }
        if (_dragging && width() > 0) {
            // Dragging left raises the position: 200 px on an 800 px page adds 0.25. The clamp
            // stops the drag at the first and last page.
            _position = std::clamp(_pressPosition - dx / width(), 0.0, static_cast<double>(_count - 1));
            ensurePages();
            place();
        }
        return _dragging;
    }
    case QEvent::MouseButtonRelease: {
        const bool wasDragging = _dragging;
        _pressed = false;
        _dragging = false;
        if (!wasDragging)
            return false;
        const double moved = _position - _pressPosition;
        // Counted from the page where the press began, so one drag turns at most one page: a move
        // of 0.3 goes on to the next, 0.2 slides back.
        int target = static_cast<int>(std::lround(_pressPosition));
        if (moved > kTurnFraction)
            target += 1;
        else if (moved < -kTurnFraction)
            target -= 1;
        goToPage(std::clamp(target, 0, _count - 1));
        // The page must not take the end of a drag for a click.
        return true;
    }
    default:
        return false;
    }
}

void MediaPageView::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    // A mainly vertical turn is ignored so that it passes on to the parent widget.
    if (!_swipeEnabled || std::abs(delta.x()) <= std::abs(delta.y())) {
        event->ignore();
        return;
    }
    // Small touchpad steps add up: three of -40 reach -120 and go one page forward.
    _wheelAccumulated += delta.x();
    if (std::abs(_wheelAccumulated) >= 120) {
        goToPage(_current + (_wheelAccumulated < 0 ? 1 : -1));
        _wheelAccumulated = 0;
    }
    event->accept();
}

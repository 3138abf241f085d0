#include "widgets/navigator_surface.h"

#include <algorithm>

namespace {
quint64 nextOrder()
{
    // Opening order across every window; only its comparison matters.
    static quint64 counter = 0;
    return ++counter;
}
} // namespace

NavigatorSurface::NavigatorSurface(QWidget *window) : QWidget(window), _order(nextOrder()) {}

NavigatorSurface::~NavigatorSurface()
{
    if (_closed)
        return;
    _closed = true;
    Q_EMIT closed();
}

void NavigatorSurface::markClosed()
{
    if (_closed)
        return;
    _closed = true;
    hide();
    Q_EMIT closed();
    // Queued behind the answer a caller awaits through a queued connection to this surface, so
    // the answer is delivered before the surface goes, even where deferred deletes are flushed
    // early (a nested event loop).
    QMetaObject::invokeMethod(this, &QObject::deleteLater, Qt::QueuedConnection);
}

QList<NavigatorSurface *> RootNavigator::stack(const QWidget *window)
{
    if (!window)
        return {};
    QList<NavigatorSurface *> open;
    for (NavigatorSurface *surface : window->findChildren<NavigatorSurface *>(Qt::FindDirectChildrenOnly))
        if (!surface->_closed)
            open.append(surface);
    std::sort(open.begin(), open.end(), [](const NavigatorSurface *a, const NavigatorSurface *b) { return a->_order < b->_order; });
    return open;
}

NavigatorSurface *RootNavigator::top(const QWidget *window)
{
    const QList<NavigatorSurface *> open = stack(window);
    return open.isEmpty() ? nullptr : open.constLast();
}

bool RootNavigator::maybePop(const QWidget *window)
{
    NavigatorSurface *surface = top(window);
    if (!surface || !surface->isDismissible())
        return false;
    surface->dismiss();
    return true;
}

/*
 * Sets up the frameless main window and keeps three replaceable layers in it: a title bar at the
 * top of a column, a page host that takes the remaining height, and an overlay outside the layout,
 * raised above both. Each setter deletes the widget it replaces, so the window owns what it is
 * given. The first exposure of the native window sets a flag and emits a signal, and
 * afterFirstFrame() uses both to hold work back until then.
 */
#include "app/root_window.h"

#include "widgets/first_exposure_watch.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace {

void fill(QWidget *widget, const QColor &colour)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, colour);
    widget->setPalette(pal);
    widget->setAutoFillBackground(true);
}

} // namespace

RootWindow::RootWindow(const QColor &background, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), _column(new QVBoxLayout(this)), _pageHost(new QWidget(this))
{
    setWindowTitle(QStringLiteral("Corvessa Desktop"));
    resize(kFirstSize);
    setMinimumSize(kMinimumSize);
    fill(this, background);
    fill(_pageHost, background);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    auto *hostLayout = new QVBoxLayout(_pageHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    _column->addWidget(_pageHost, 1);
}

RootWindow::Placement RootWindow::fitTo(const QRect &available)
{
    // On a free area of 1024 × 560 the minimum becomes 800 × 560 and the first size 1024 × 560.
    const QSize minimum = kMinimumSize.boundedTo(available.size());
    QRect geometry(QPoint(), kFirstSize.boundedTo(available.size()));
    geometry.moveCenter(available.center());
    return {geometry, minimum};
}

void RootWindow::placeOnPointerScreen()
{
    QScreen *target = QGuiApplication::screenAt(QCursor::pos());
    if (!target)
        target = QGuiApplication::primaryScreen();
    if (!target)
        return;
    const Placement placement = fitTo(target->availableGeometry());
    // The minimum goes first: the 800 × 600 set by the constructor would otherwise enlarge a
    // smaller geometry.
    setMinimumSize(placement.minimum);
    setGeometry(placement.geometry);
}

void RootWindow::setTitleBar(QWidget *titleBar)
{
    // Deleting a widget also takes it out of its layout, so index 0 below is again the place above
    // the page host.
    delete _titleBar;
    _titleBar = titleBar;
    if (_titleBar)
        _column->insertWidget(0, _titleBar);
}

void RootWindow::setPage(QWidget *page)
{
    delete _page;
    _page = page;
    if (_page)
        _pageHost->layout()->addWidget(_page);
    if (_overlay)
        _overlay->raise();
}

void RootWindow::setOverlay(QWidget *overlay)
{
    delete _overlay;
    _overlay = overlay;
    if (_overlay) {
        _overlay->setParent(this);
        _overlay->raise();
    }
}

void RootWindow::setPageBackground(const QColor &colour)
{
    // Pages take the theme's palette, not the frame colour the window itself carries.
    QPalette pal = QApplication::palette();
    pal.setColor(QPalette::Window, colour);
    _pageHost->setPalette(pal);
    _pageHost->setAutoFillBackground(true);
}

bool RootWindow::event(QEvent *event)
{
    // The native window exists once the widget is shown; its first exposure paints the frame.
    if (event->type() == QEvent::Show && !_painted && !_exposureWatch && windowHandle()) {
        _exposureWatch = new FirstExposureWatch(windowHandle(), [this] {
            // Set before the signal, so a handler that calls afterFirstFrame() gets the queued
            // branch instead of waiting for a signal already sent.
            _painted = true;
            Q_EMIT firstFramePainted();
        });
    }
    return QWidget::event(event);
}

void RootWindow::afterFirstFrame(QObject *context, std::function<void()> work)
{
    if (_painted)
        QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
    else
        connect(this, &RootWindow::firstFramePainted, context, std::move(work), Qt::SingleShotConnection);
}

void RootWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (_overlay)
        _overlay->raise();
}

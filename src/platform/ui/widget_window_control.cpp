/*
 * Drives one top-level widget and reports its events through an event filter installed on it. The
 * window must exist at construction; afterwards it is held weakly, so calls made once it is gone
 * have no effect on it. The filter holds back closing while `_preventClose` is set, and destroy()
 * is the way past that.
 */
#include "platform/ui/widget_window_control.h"

#include <QApplication>
#include <QCloseEvent>

WidgetWindowControl::WidgetWindowControl(QWidget *window, QObject *parent) : WindowControl(parent), _window(window)
{
    _window->installEventFilter(this);
}

bool WidgetWindowControl::isMinimized() const
{
    return _window && _window->isMinimized();
}

bool WidgetWindowControl::isVisible() const
{
    return _window && _window->isVisible();
}

void WidgetWindowControl::restore()
{
    // Only the minimised bit is cleared, so a window that was maximised before comes back
    // maximised.
    if (_window)
        _window->setWindowState(_window->windowState() & ~Qt::WindowMinimized);
}

void WidgetWindowControl::show()
{
    if (_window)
        _window->show();
}

void WidgetWindowControl::focus()
{
    if (!_window)
        return;
    _window->raise();
    _window->activateWindow();
}

void WidgetWindowControl::hide()
{
    if (_window)
        _window->hide();
}

void WidgetWindowControl::minimize()
{
    if (_window)
        _window->showMinimized();
}

void WidgetWindowControl::destroy()
{
    // Must be cleared before close(), or the filter below would swallow the close event and only
    // raise closeRequested().
    _preventClose = false;
    if (_window)
        _window->close();
    QApplication::quit();
}

void WidgetWindowControl::setBrightness(bool dark)
{
    _dark = dark;
    if (_window)
        _window->setProperty("darkFrame", dark);
}

void WidgetWindowControl::setBackgroundColor(const QColor &colour)
{
    if (!_window)
        return;
    QPalette pal = _window->palette();
    pal.setColor(QPalette::Window, colour);
    _window->setPalette(pal);
    _window->setAutoFillBackground(true);
}

bool WidgetWindowControl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _window) {
        // ignore() tells Qt that the close was refused, and returning true keeps the event from
        // the window's own handler. The other events are only observed and still reach the window.
        if (event->type() == QEvent::Close && _preventClose) {
            event->ignore();
            Q_EMIT closeRequested();
            return true;
        }
        if (event->type() == QEvent::WindowActivate)
            Q_EMIT focusGained();
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide || event->type() == QEvent::WindowStateChange)
            Q_EMIT visibilityChanged();
    }
    return WindowControl::eventFilter(watched, event);
}

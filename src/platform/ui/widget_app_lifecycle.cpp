/*
 * Derives the lifecycle signals from two application-wide sources: state changes give resumed(),
 * and an event filter on the application gives paused(). Since `_active` starts true, the first
 * activation at startup raises nothing.
 */
#include "platform/ui/widget_app_lifecycle.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

WidgetAppLifecycle::WidgetAppLifecycle(QObject *parent) : AppLifecycle(parent)
{
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        const bool active = state == Qt::ApplicationActive;
        if (active && !_active)
            Q_EMIT resumed();
        _active = active;
    });
    qApp->installEventFilter(this);
}

bool WidgetAppLifecycle::eventFilter(QObject *watched, QEvent *event)
{
    // Spontaneous hides come from the window system and are passed over. Dialogs, menus and
    // tooltips have other window types, and a window with a parent does not count.
    if (event->type() == QEvent::Hide && !event->spontaneous()) {
        const auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget->isWindow() && widget->windowType() == Qt::Window && !widget->parentWidget())
            Q_EMIT paused();
    }
    return AppLifecycle::eventFilter(watched, event);
}

const Provider<AppLifecycle> appLifecycleProvider("appLifecycleProvider", [](ProviderContainer &) {
    return std::make_unique<WidgetAppLifecycle>();
});

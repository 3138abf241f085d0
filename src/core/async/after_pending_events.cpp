/*
 * Turns schedule() calls into a single posted event whose arrival in event() runs the work; a flag
 * absorbs further calls until then.
 */
#include "core/async/after_pending_events.h"

#include <QCoreApplication>
#include <QEvent>

#include <utility>

namespace {

const QEvent::Type kRun = static_cast<QEvent::Type>(QEvent::registerEventType());

} // namespace

AfterPendingEvents::AfterPendingEvents(std::function<void()> work) : _work(std::move(work)) {}

void AfterPendingEvents::schedule()
{
    if (std::exchange(_scheduled, true))
        return;
    // Below the repaints' low priority: posted events are handed out by priority.
    QCoreApplication::postEvent(this, new QEvent(kRun), Qt::LowEventPriority - 1);
}

bool AfterPendingEvents::event(QEvent *event)
{
    if (event->type() != kRun)
        return QObject::event(event);
    // Cleared before the work runs, so a schedule() from within it posts a new event instead of
    // being ignored.
    _scheduled = false;
    _work();
    return true;
}

/*
 * Emits clicked() on a left release within bounds; releasing outside cancels it.
 */
#include "widgets/clickable_frame.h"

#include <QMouseEvent>

void ClickableFrame::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

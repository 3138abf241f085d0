/*
 * Forwards to the free function; without the leading :: the name would find this method.
 */
#include "features/status/ui/status_viewer_opener.h"

#include "features/status/ui/status_viewer_overlay.h"

void OverlayStatusViewerOpener::showDesktopStatusViewer(QWidget *context, const StatusSummary &summary, bool isOwnStatus)
{
    ::showDesktopStatusViewer(context, summary, {summary}, 0, isOwnStatus, _deps());
}

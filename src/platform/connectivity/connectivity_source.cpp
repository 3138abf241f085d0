/*
 * Filters out repeated reports; the first one passes, with nothing stored to compare it with.
 */
#include "platform/connectivity/connectivity_source.h"

#include "platform/connectivity/system_connectivity_source.h"

void ConnectivitySource::publish(const ConnectionReport &report)
{
    if (_lastPublished == report)
        return;
    _lastPublished = report;
    Q_EMIT reportChanged(report);
}

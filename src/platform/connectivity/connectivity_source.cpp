#include "platform/connectivity/connectivity_source.h"

#include "platform/connectivity/system_connectivity_source.h"

namespace {
ConnectivitySource *g_override = nullptr;
}

void ConnectivitySource::publish(const ConnectionReport &report)
{
    if (_lastPublished == report)
        return;
    _lastPublished = report;
    Q_EMIT reportChanged(report);
}

ConnectivitySource &ConnectivitySource::instance()
{
    if (g_override)
        return *g_override;
    static SystemConnectivitySource system;
    return system;
}

void ConnectivitySource::setInstance(ConnectivitySource *source)
{
    g_override = source;
}

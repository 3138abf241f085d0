/*
 * Holds the shared link state and derives the window's status.
 */
#include "core/connectivity/realtime_link.h"

const Provider<StateCell<RealtimeLink>> realtimeLinkProvider = stateProvider<RealtimeLink>("realtimeLinkProvider", RealtimeLink::Down);

ConnectionStatus connectionStatus(bool online, RealtimeLink link)
{
    if (!online)
        return ConnectionStatus::Offline;
    // Down counts as Online here; only a running or waiting attempt shows.
    return link == RealtimeLink::Connecting ? ConnectionStatus::Connecting : ConnectionStatus::Online;
}

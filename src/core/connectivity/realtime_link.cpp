#include "core/connectivity/realtime_link.h"

#include "core/connectivity/connectivity_notifier.h"

const Provider<StateCell<RealtimeLink>> realtimeLinkProvider = stateProvider<RealtimeLink>("realtimeLinkProvider", RealtimeLink::Down);

ConnectionStatus connectionStatus(ProviderContainer &container)
{
    if (!container.read(connectivityProvider).isOnline())
        return ConnectionStatus::Offline;
    return container.read(realtimeLinkProvider).value() == RealtimeLink::Connecting ? ConnectionStatus::Connecting : ConnectionStatus::Online;
}

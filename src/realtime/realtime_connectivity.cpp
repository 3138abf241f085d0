/*
 * Answers whether the network is up and signals its changes, both through the same reachability
 * test over QNetworkInformation.
 */
#include "realtime/realtime_connectivity.h"

#include <QNetworkInformation>

namespace {

bool reachable(QNetworkInformation::Reachability reachability)
{
    // Unknown, Local and Site also count as reachable, so true does not promise internet access.
    return reachability != QNetworkInformation::Reachability::Disconnected;
}

} // namespace

SystemRealtimeConnectivity::SystemRealtimeConnectivity(QObject *parent) : RealtimeConnectivity(parent)
{
    if (!QNetworkInformation::load(QNetworkInformation::Feature::Reachability))
        return;
    QObject::connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, this,
                     [this](QNetworkInformation::Reachability r) { Q_EMIT changed(reachable(r)); });
}

QCoro::Task<bool> SystemRealtimeConnectivity::hasInternetConnection()
{
    // Null when no backend was loaded; the answer is then true.
    const QNetworkInformation *info = QNetworkInformation::instance();
    co_return !info || reachable(info->reachability());
}

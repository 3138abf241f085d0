/*
 * Reports the active kinds of connection, from Qt's network information when a backend is there
 * and from the list of network interfaces otherwise. Construction starts a poll of the interfaces;
 * watchSystemBackend() later replaces it with the backend's signals if one loads. Both ways end in
 * publish(), which drops repeats. A null `_info` means the interfaces are still the source.
 */
#include "platform/connectivity/system_connectivity_source.h"

#include "core/logging/log_categories.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDebug>
#include <QNetworkInformation>
#include <QNetworkInterface>

namespace {

constexpr qint64 kFallbackPollMs = 5000;

// Unknown leaves the switch and becomes Other: there is a connection, only its kind is not known.
ConnectionKind kindOfMedium(QNetworkInformation::TransportMedium medium)
{
    switch (medium) {
    case QNetworkInformation::TransportMedium::WiFi: return ConnectionKind::Wifi;
    case QNetworkInformation::TransportMedium::Ethernet: return ConnectionKind::Ethernet;
    case QNetworkInformation::TransportMedium::Cellular: return ConnectionKind::Mobile;
    case QNetworkInformation::TransportMedium::Bluetooth: return ConnectionKind::Bluetooth;
    case QNetworkInformation::TransportMedium::Unknown: break;
    }
    return ConnectionKind::Other;
}

ConnectionKind kindOfInterface(const QNetworkInterface &iface)
{
    switch (iface.type()) {
    case QNetworkInterface::Wifi: return ConnectionKind::Wifi;
    case QNetworkInterface::Ethernet: return ConnectionKind::Ethernet;
    case QNetworkInterface::Ppp:
    case QNetworkInterface::Phonet:
    case QNetworkInterface::Ieee80216: return ConnectionKind::Mobile;
    case QNetworkInterface::Virtual: return ConnectionKind::Vpn;
    default: return ConnectionKind::Other;
    }
}

// Qt's one backend on Linux follows NetworkManager on the system bus, which it asks for only
// after loading every network information plugin to learn their names: the GLib one brings
// GLib's object and I/O libraries, libmount, libblkid and libselinux (1.3 MiB resident for a
// signed-out start). Where NetworkManager does not run that backend cannot start, so the same
// question is asked first.
bool networkManagerRuns()
{
    const QDBusConnection bus = QDBusConnection::systemBus();
    // The connection is tested first because interface() is null on a bus that is not connected.
    return bus.isConnected() && bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.NetworkManager"));
}

// Qt's process-wide reachability backend, the one place the program reaches it; none when no
// backend loads or none reports reachability.
QNetworkInformation *reachabilityBackend()
{
    if (!networkManagerRuns())
        return nullptr;
    if (!QNetworkInformation::loadDefaultBackend())
        return nullptr;
    QNetworkInformation *info = QNetworkInformation::instance();
    return info && info->supports(QNetworkInformation::Feature::Reachability) ? info : nullptr;
}

} // namespace

SystemConnectivitySource::SystemConnectivitySource(Clock &clock, QObject *parent) : ConnectivitySource(parent), _clock(clock)
{
    startFallbackPolling();
}

void SystemConnectivitySource::watchSystemBackend()
{
    // Only the first call asks. A failed attempt counts as well, so the poll then stays for this
    // object's lifetime.
    if (_backendAsked)
        return;
    _backendAsked = true;
    _info = reachabilityBackend();
    if (!_info) {
        qCDebug(lcConnectivity).noquote() << QStringLiteral("📡 No network information backend, watching the network interfaces");
        return;
    }
    // The poll gives way to the signals, as two sources could publish differing reports by turns:
    // the interfaces may show Wifi and Vpn where the backend names one medium.
    _poll.reset();
    connect(_info, &QNetworkInformation::reachabilityChanged, this, [this] { publish(currentReport()); });
    connect(_info, &QNetworkInformation::transportMediumChanged, this, [this] { publish(currentReport()); });
    // The signals tell only of changes, so the state at the handover is published here.
    publish(currentReport());
}

SystemConnectivitySource::~SystemConnectivitySource() = default;

void SystemConnectivitySource::startFallbackPolling()
{
    _poll = _clock.repeating(kFallbackPollMs, this, [this] { publish(interfaceReport()); });
}

ConnectionReport SystemConnectivitySource::interfaceReport()
{
    ConnectionReport report;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        // Counts an interface only when it is up, running, not the loopback and has an address. An
        // Ethernet port without a cable can be up yet not running, and is left out.
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)
            || flags.testFlag(QNetworkInterface::IsLoopBack) || iface.addressEntries().isEmpty())
            continue;
        const ConnectionKind kind = kindOfInterface(iface);
        // Each kind appears once: two Ethernet cards and one Wifi card give {Ethernet, Wifi}. The
        // order follows the interface list, and publish() treats a different order as a different
        // report.
        if (!report.contains(kind))
            report.append(kind);
    }
    // An empty report would mean that the system could not tell, so no connection is spelled out
    // as {None}.
    if (report.isEmpty())
        report.append(ConnectionKind::None);
    return report;
}

ConnectionReport SystemConnectivitySource::currentReport() const
{
    if (!_info)
        return interfaceReport();
    switch (_info->reachability()) {
    case QNetworkInformation::Reachability::Disconnected: return {ConnectionKind::None};
    // The backend is there but cannot tell, so the interfaces are asked instead.
    case QNetworkInformation::Reachability::Unknown: return interfaceReport();
    // A network without internet access still counts as connected, since the report is about the
    // kind of connection and not its reach.
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online: break;
    }
    return {kindOfMedium(_info->transportMedium())};
}

QCoro::Task<ConnectionReport> SystemConnectivitySource::checkConnectivity()
{
    // Read afresh and not published, so the answer can be ahead of the last reportChanged() while
    // polling.
    co_return currentReport();
}

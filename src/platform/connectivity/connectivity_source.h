#pragma once

#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

// One active kind of network connection, as the operating system reports it.
enum class ConnectionKind { Wifi, Ethernet, Mobile, Vpn, Bluetooth, Other, None };

// The kinds of connection active at one moment; {None} when disconnected. An empty report means
// the system could not tell.
using ConnectionReport = QList<ConnectionKind>;

// The platform's view of the network: the current report on request, and reportChanged() on
// every change (never twice in a row with the same report). UI thread only.
class ConnectivitySource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The current report. Fails with CorvessaException when the system cannot be asked.
    [[nodiscard]] virtual QCoro::Task<ConnectionReport> checkConnectivity() = 0;

Q_SIGNALS:
    void reportChanged(const ConnectionReport &report);

protected:
    // Emits reportChanged() unless `report` equals the last one published.
    void publish(const ConnectionReport &report);

private:
    std::optional<ConnectionReport> _lastPublished;
};

// The program's source: the system's network information, or a fallback that watches the network
// interfaces when no backend loads.
extern const Provider<ConnectivitySource> connectivitySourceProvider;

#pragma once

#include "platform/connectivity/connectivity_source.h"

#include <QCoroTask>

#include <functional>

// What the realtime connection asks before it tries to connect. Unlike the app-wide online flag,
// an empty report counts as no network here.
class ConnectivityService {
public:
    ConnectivityService() = delete;

    // Whether some network interface is up (the service itself is not probed). Never fails: a
    // failing system check answers false.
    [[nodiscard]] static QCoro::Task<bool> hasInternetConnection(ConnectivitySource &source);

    // Calls `onChange` with the primary kind of every report `source` publishes, while `context`
    // lives.
    static QMetaObject::Connection connectivityStream(ConnectivitySource &source, QObject *context,
                                                      std::function<void(ConnectionKind)> onChange);

    // The kind a report stands for: the first of wifi, ethernet, mobile, VPN, other that it
    // holds; else its first entry that is not None (Bluetooth); None for an empty report.
    [[nodiscard]] static ConnectionKind primaryResult(const ConnectionReport &report);
};

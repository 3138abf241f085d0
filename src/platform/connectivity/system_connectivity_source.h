#pragma once

#include "core/async/clock.h"
#include "platform/connectivity/connectivity_source.h"

#include <memory>

class QNetworkInformation;

// The Linux connectivity source. It looks at the network interfaces that are up and running, and
// again every few seconds to notice changes, until watchSystemBackend() loads Qt's network
// information backend (NetworkManager over the system bus; its plugins bring GLib's object and
// I/O libraries): the program asks for it after its first frame, so start-up maps none of them,
// and it is loaded only where NetworkManager runs, the one place it can start.
class SystemConnectivitySource final : public ConnectivitySource {
    Q_OBJECT
public:
    // Until a backend reports, the interfaces are polled on `clock`.
    explicit SystemConnectivitySource(Clock &clock, QObject *parent = nullptr);
    // Loads Qt's backend (the first call only); one that reports reachability takes over from the
    // polling, and what it says now is published.
    void watchSystemBackend();
    ~SystemConnectivitySource() override;

    QCoro::Task<ConnectionReport> checkConnectivity() override;

    // What the interfaces that are up, running and not loopback say.
    static ConnectionReport interfaceReport();

private:
    [[nodiscard]] ConnectionReport currentReport() const;
    void startFallbackPolling();

    Clock &_clock;
    QNetworkInformation *_info = nullptr;
    bool _backendAsked = false;
    std::unique_ptr<Clock::Timer> _poll;
};

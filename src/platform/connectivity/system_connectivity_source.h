#pragma once

#include "core/async/clock.h"
#include "platform/connectivity/connectivity_source.h"

#include <memory>

class QNetworkInformation;

// The Linux connectivity source. Uses Qt's network information backend (NetworkManager over
// the system bus) when one loads; otherwise it looks at the network interfaces that are up and
// running, and looks again every few seconds to notice changes.
class SystemConnectivitySource final : public ConnectivitySource {
    Q_OBJECT
public:
    // Without a backend, the interfaces are polled on `clock`.
    explicit SystemConnectivitySource(Clock &clock, QObject *parent = nullptr);
    ~SystemConnectivitySource() override;

    QCoro::Task<ConnectionReport> checkConnectivity() override;

    // What the interfaces that are up, running and not loopback say.
    static ConnectionReport interfaceReport();

private:
    [[nodiscard]] ConnectionReport currentReport() const;
    void startFallbackPolling();

    Clock &_clock;
    QNetworkInformation *_info = nullptr;
    std::unique_ptr<Clock::Timer> _poll;
};

#pragma once

#include <QCoroTask>
#include <QObject>

// What the realtime connection needs to know about the network: whether some interface is up
// right now, and a report on every change. The system implementation follows the platform's
// network information; tests install a fake.
class RealtimeConnectivity : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] virtual QCoro::Task<bool> hasInternetConnection() = 0;

Q_SIGNALS:
    // Emitted on every change of the network; `hasNetwork` is false when no interface is up.
    void changed(bool hasNetwork);
};

// Backed by QNetworkInformation. Where the platform offers no backend, the network counts as
// available and no change is ever reported.
class SystemRealtimeConnectivity final : public RealtimeConnectivity {
    Q_OBJECT
public:
    explicit SystemRealtimeConnectivity(QObject *parent = nullptr);

    QCoro::Task<bool> hasInternetConnection() override;
};

/*
 * Reduces a connection report, which may list several interfaces at once, to one kind. The
 * one-time check and the change subscription both go through primaryResult(), so they agree on
 * what counts as no network.
 */
#include "core/connectivity/connectivity_service.h"

#include "core/async/exceptions.h"
#include "core/logging/log_categories.h"

#include <QDebug>

ConnectionKind ConnectivityService::primaryResult(const ConnectionReport &report)
{
    // The order here decides, not the report's: {Vpn, Wifi} gives Wifi.
    for (ConnectionKind preferred : {ConnectionKind::Wifi, ConnectionKind::Ethernet, ConnectionKind::Mobile, ConnectionKind::Vpn, ConnectionKind::Other})
        if (report.contains(preferred))
            return preferred;
    for (ConnectionKind kind : report)
        if (kind != ConnectionKind::None)
            return kind;
    return ConnectionKind::None;
}

QCoro::Task<bool> ConnectivityService::hasInternetConnection(ConnectivitySource &source)
{
    try {
        const ConnectionReport report = co_await source.checkConnectivity();
        // True for an empty report as well as for one holding only None.
        if (primaryResult(report) == ConnectionKind::None) {
            qCDebug(lcConnectivity).noquote() << QStringLiteral("📡 No network connectivity");
            co_return false;
        }
        qCDebug(lcConnectivity).noquote() << QStringLiteral("✅ Desktop network interface available");
        co_return true;
    } catch (...) {
        qCDebug(lcConnectivity).noquote() << QStringLiteral("❌ Error checking connectivity: ") + describeException(std::current_exception());
    }
    co_return false;
}

QMetaObject::Connection ConnectivityService::connectivityStream(ConnectivitySource &source, QObject *context,
                                                                std::function<void(ConnectionKind)> onChange)
{
    // With context as receiver, Qt drops the connection when it is destroyed; the returned
    // connection lets a caller end it sooner. Nothing is called until the next report.
    return QObject::connect(&source, &ConnectivitySource::reportChanged, context,
                            [onChange = std::move(onChange)](const ConnectionReport &report) { onChange(primaryResult(report)); });
}

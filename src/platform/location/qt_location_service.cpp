#include "platform/location/qt_location_service.h"

#include "core/async/exceptions.h"

#include <QCoroSignal>
#include <QGeoPositionInfoSource>
#include <QPointer>

#include <chrono>
#include <memory>

QtLocationService::QtLocationService(QObject *parent) : LocationService(parent) {}

QGeoPositionInfoSource *QtLocationService::source()
{
    if (!_source)
        _source = QGeoPositionInfoSource::createDefaultSource(this);
    return _source;
}

QCoro::Task<bool> QtLocationService::isEnabled()
{
    co_return source() != nullptr;
}

QCoro::Task<LocationPermission> QtLocationService::checkPermission()
{
    co_return _refused ? LocationPermission::denied : LocationPermission::granted;
}

QCoro::Task<LocationPermission> QtLocationService::requestPermission()
{
    // GeoClue asks the user when a position is first wanted; there is nothing to ask ahead.
    co_return _refused ? LocationPermission::denied : LocationPermission::granted;
}

QCoro::Task<GeoPosition> QtLocationService::currentPosition()
{
    QPointer<QtLocationService> self(this);
    QGeoPositionInfoSource *positions = source();
    if (!positions)
        throw CorvessaException(QStringLiteral("Location services are disabled"));
    // Shared with the connections, which may outlive this frame when the task is dropped.
    struct Outcome {
        QGeoPositionInfo answer;
        std::optional<QGeoPositionInfoSource::Error> error;
    };
    const auto outcome = std::make_shared<Outcome>();
    QGeoPositionInfo &answer = outcome->answer;
    std::optional<QGeoPositionInfoSource::Error> &error = outcome->error;
    QMetaObject::Connection updated =
        connect(positions, &QGeoPositionInfoSource::positionUpdated, this, [outcome](const QGeoPositionInfo &info) { outcome->answer = info; });
    QMetaObject::Connection failed =
        connect(positions, &QGeoPositionInfoSource::errorOccurred, this, [outcome](QGeoPositionInfoSource::Error e) { outcome->error = e; });
    QPointer<QGeoPositionInfoSource> guard(positions);
    positions->requestUpdate(kPositionTimeoutMs);
    while (self && guard && !answer.isValid() && !error)
        co_await qCoro(positions, &QGeoPositionInfoSource::positionUpdated, std::chrono::milliseconds(250));
    if (!self)
        throw CorvessaException(QStringLiteral("The location service went away"));
    disconnect(updated);
    disconnect(failed);
    if (error) {
        if (*error == QGeoPositionInfoSource::AccessError) {
            _refused = true;
            throw CorvessaException(QStringLiteral("Location permissions are denied"));
        }
        throw CorvessaException(*error == QGeoPositionInfoSource::UpdateTimeoutError ? QStringLiteral("No position within the time limit")
                                                                                     : QStringLiteral("The location source failed"));
    }
    if (!answer.isValid())
        throw CorvessaException(QStringLiteral("No position"));
    co_return GeoPosition{answer.coordinate().latitude(), answer.coordinate().longitude()};
}

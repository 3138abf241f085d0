#pragma once

#include "platform/location/location_service.h"

class QGeoPositionInfoSource;

// Qt Positioning's default source (GeoClue over D-Bus on Linux). The system asks the user itself
// when the first position is requested; a refusal then counts as denied, and no source at all
// as location turned off.
class QtLocationService final : public LocationService {
    Q_OBJECT
public:
    static constexpr int kPositionTimeoutMs = 30000;

    explicit QtLocationService(QObject *parent = nullptr);

    QCoro::Task<bool> isEnabled() override;
    QCoro::Task<LocationPermission> checkPermission() override;
    QCoro::Task<LocationPermission> requestPermission() override;
    QCoro::Task<GeoPosition> currentPosition() override;

private:
    QGeoPositionInfoSource *source();

    QGeoPositionInfoSource *_source = nullptr;
    bool _refused = false;
};

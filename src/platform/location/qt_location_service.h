#pragma once

#include "platform/location/location_service.h"

// Qt Positioning's default source (GeoClue over D-Bus on Linux), reached through the location
// module (src/modules/location), which is loaded the first time the location is asked for so
// start-up never maps Qt Positioning. The system asks the user itself when the first position is
// requested; a refusal then counts as denied, and no source at all (or no module) as location
// turned off.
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
    QObject *source();

    QObject *_source = nullptr;
    bool _refused = false;
};

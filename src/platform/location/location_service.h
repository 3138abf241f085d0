#pragma once

#include <QCoroTask>
#include <QObject>

// What the system lets the program know of where the computer is.
enum class LocationPermission { granted, denied, deniedForever };

struct GeoPosition {
    double latitude = 0;
    double longitude = 0;
};

// The computer's location. UI thread only.
class LocationService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // False when the system offers no location source at all.
    [[nodiscard]] virtual QCoro::Task<bool> isEnabled() = 0;
    [[nodiscard]] virtual QCoro::Task<LocationPermission> checkPermission() = 0;
    // Asks where the system can ask; otherwise answers what checkPermission() would.
    [[nodiscard]] virtual QCoro::Task<LocationPermission> requestPermission() = 0;
    // The current position at the source's default accuracy; throws CorvessaException when
    // there is none.
    [[nodiscard]] virtual QCoro::Task<GeoPosition> currentPosition() = 0;
};

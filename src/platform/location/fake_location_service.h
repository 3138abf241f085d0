#pragma once

#include "core/async/exceptions.h"
#include "platform/location/location_service.h"

#include <QList>

// A location service that answers as the test says: the permission, then the next of
// `requestAnswers` to each request, and a position or a failure.
class FakeLocationService final : public LocationService {
    Q_OBJECT
public:
    using LocationService::LocationService;

    QCoro::Task<bool> isEnabled() override { co_return enabled; }
    QCoro::Task<LocationPermission> checkPermission() override { co_return permission; }
    QCoro::Task<LocationPermission> requestPermission() override
    {
        ++requests;
        if (!requestAnswers.isEmpty())
            permission = requestAnswers.takeFirst();
        co_return permission;
    }
    QCoro::Task<GeoPosition> currentPosition() override
    {
        ++positionRequests;
        if (failure)
            throw CorvessaException(*failure);
        co_return position;
    }

    bool enabled = true;
    LocationPermission permission = LocationPermission::granted;
    QList<LocationPermission> requestAnswers;
    GeoPosition position{5.5502, -0.2174};
    std::optional<QString> failure;
    int requests = 0;
    int positionRequests = 0;
};

#pragma once

#include "core/providers/provider_container.h"

#include <QSet>

class ApiService;

// Reports to the service which received messages were delivered to this device, each id once.
class DeliveryConfirmationService {
public:
    explicit DeliveryConfirmationService(ApiService &api) : _api(api) {}

    [[nodiscard]] ApiService &api() const { return _api; }
    [[nodiscard]] const QSet<qint64> &reportedIds() const { return _reported; }

private:
    ApiService &_api;
    QSet<qint64> _reported;
};

extern const Provider<DeliveryConfirmationService> deliveryConfirmationServiceProvider;

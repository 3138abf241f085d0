#include "services/delivery_confirmation_service.h"

#include "core/providers/core_providers.h"

const Provider<DeliveryConfirmationService> deliveryConfirmationServiceProvider(
    "deliveryConfirmationServiceProvider",
    [](ProviderContainer &c) { return std::make_unique<DeliveryConfirmationService>(c.read(apiServiceProvider)); });

#include "utils/share_service_provider.h"

#include "platform/share/share_service.h"

#include <stdexcept>

const Provider<ShareService> shareServiceProvider("shareServiceProvider", [](ProviderContainer &) -> std::unique_ptr<ShareService> {
    throw std::logic_error("shareServiceProvider was never installed");
});

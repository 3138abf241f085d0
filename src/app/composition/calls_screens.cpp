// The call bar and the join banner over the program's call services.
#include "features/calls/chat_call_gateway.h"
#include "features/calls/dismissed_dead_calls.h"
#include "features/calls/ui/chat_joinable_call_banner.h"
#include "features/calls/ui/started_call_bar.h"

namespace {

// A screen without the REST client (a test's bare container) has no call services.
template <typename T>
T *callServiceOrNone(ProviderContainer &container, const Provider<T> &provider)
{
    try {
        return &container.read(provider);
    } catch (...) {
        return nullptr;
    }
}

} // namespace

StartedCallBar::Deps StartedCallBar::depsFrom(ProviderContainer &container)
{
    return {.startedCall = container.read(startedCallProvider), .gateway = callServiceOrNone(container, chatCallGatewayProvider)};
}

ChatJoinableCallBanner::Deps ChatJoinableCallBanner::depsFrom(ProviderContainer &container)
{
    return {.gateway = callServiceOrNone(container, chatCallGatewayProvider), .dismissed = callServiceOrNone(container, dismissedDeadCallKeysProvider)};
}

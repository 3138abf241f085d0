// The call bar, the join banner and the minimised call's bar over the program's call services.
#include "app/router/app_routes.h"
#include "core/providers/core_providers.h"
#include "data/navigation/group_navigation.h"
#include "features/calls/call_manager.h"
#include "features/calls/call_repository.h"
#include "features/calls/chat_call_gateway.h"
#include "features/calls/dismissed_dead_calls.h"
#include "features/calls/live_kit_call_service.h"
#include "features/calls/ui/call_navigation.h"
#include "features/calls/ui/chat_joinable_call_banner.h"
#include "features/calls/ui/live_kit_call_overlay.h"
#include "features/calls/ui/started_call_bar.h"

namespace {

// A screen without the REST client (a test's bare container) has no call services.
template <typename T>
T *callServiceOrNone(ProviderContainer &container, const Provider<T> &provider)
{
    // Any exception while the service is read or built ends as null, not just a lacking REST
    // client. The container keeps ownership; the caller gets a plain pointer it must not delete.
    try {
        return &container.read(provider);
    } catch (...) {
        return nullptr;
    }
}

} // namespace

StartedCallBar::Deps StartedCallBar::depsFrom(ProviderContainer &container)
{
    // Only the gateway may be null; a failure to read the started call still reaches the caller.
    return {.startedCall = container.read(startedCallProvider), .gateway = callServiceOrNone(container, chatCallGatewayProvider)};
}

ChatJoinableCallBanner::Deps ChatJoinableCallBanner::depsFrom(ProviderContainer &container)
{
    return {.gateway = callServiceOrNone(container, chatCallGatewayProvider), .dismissed = callServiceOrNone(container, dismissedDeadCallKeysProvider)};
}

LiveKitCallOverlay::Deps LiveKitCallOverlay::depsFrom(ProviderContainer &c)
{
    // No fallback here: if one of these services cannot be built, the exception leaves depsFrom.
    return {.activeCall = c.read(liveKitCallServiceProvider),
            .calls = c.read(callManagerProvider),
            .repository = c.read(callRepositoryProvider),
            .screens = c.read(callScreenNavigatorProvider),
            .openChat =
                [&c](std::optional<qint64> conversationId, std::optional<qint64> groupId) {
                    // A conversation wins when both ids are given: conversation 7 with group 3
                    // opens conversation 7. With neither, nothing happens and the route stays as
                    // it is.
                    if (conversationId) {
                        c.read(routerProvider).go(QStringLiteral("/chats"));
                        c.read(selectedConversationProvider).selectConversation(*conversationId);
                    } else if (groupId) {
                        // The group id is stored before the route changes, so it is already in
                        // place when the chats page is entered; a conversation is selected after
                        // the change instead.
                        c.read(pendingDesktopGroupSelectProvider).set(groupId);
                        c.read(routerProvider).go(QStringLiteral("/chats"));
                    }
                }};
}

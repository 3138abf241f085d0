#include "core/api/api_service.h"
#include "core/providers/core_providers.h"
#include "core/session/account_scope.h"
#include "features/live/live_broadcast_repository.h"
#include "features/calls/ui/call_navigation.h"
#include "features/live/live_providers.h"
#include "platform/media_room/media_permissions.h"
#include "platform/media_room/media_room_factory.h"
#include "widgets/desktop_microphone_permission.h"

namespace {

// The account's live values are dropped at every change of account, so one account's lives and
// figures never show to another.
template <typename T>
void closeLiveWithAccount(ProviderContainer &c, T *value, const Provider<T> &provider)
{
    c.read(accountScopeProvider).addCloser(value, [&c, &provider]() -> QCoro::Task<> {
        c.invalidate(provider);
        co_return;
    });
}

} // namespace

const Provider<LiveBroadcastRepository> liveBroadcastRepositoryProvider("liveBroadcastRepositoryProvider", [](ProviderContainer &c) {
    return std::make_unique<LiveBroadcastRepository>(c.read(apiServiceProvider));
});

const Provider<LiveBroadcastsCell> liveBroadcastsProvider("liveBroadcastsProvider", [](ProviderContainer &c) {
    auto cell = std::make_unique<LiveBroadcastsCell>([&c] { return c.read(liveBroadcastRepositoryProvider).getActiveBroadcasts(); });
    closeLiveWithAccount(c, cell.get(), liveBroadcastsProvider);
    return cell;
});

const Provider<LiveCreatorAnalyticsCell> liveCreatorAnalyticsProvider("liveCreatorAnalyticsProvider", [](ProviderContainer &c) {
    auto cell = std::make_unique<LiveCreatorAnalyticsCell>([&c] { return c.read(liveBroadcastRepositoryProvider).getCreatorAnalytics(); });
    closeLiveWithAccount(c, cell.get(), liveCreatorAnalyticsProvider);
    return cell;
});

// A live goes out through the same rooms as a call: it needs the devices those rooms will capture
// from, stand-ins included, and asks for the microphone as a call does.
const Provider<MediaPermissions> mediaPermissionsProvider("mediaPermissionsProvider", [](ProviderContainer &c) {
    return std::make_unique<DeviceMediaPermissions>(c.read(mediaRoomFactoryProvider).standIns(), c.read(microphonePermissionProvider));
});

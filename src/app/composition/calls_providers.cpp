// The calls feature's services, built from the REST client, the realtime link, the clock and the
// stored preferences.
#include "core/analytics/usage_actions.h"
#include "core/api/api_service.h"
#include "core/async/clock.h"
#include "core/config/env_config.h"
#include "core/connectivity/connectivity_notifier.h"
#include "core/media/image_loader.h"
#include "core/prefs/preferences.h"
#include "core/providers/core_providers.h"
#include "core/secure/secure_store.h"
#include "core/session/account_scope.h"
#include "features/calls/api_chat_call_gateway.h"
#include "features/calls/call_logs_provider.h"
#include "features/calls/call_manager.h"
#include "features/calls/call_repository.h"
#include "features/calls/chat_call_gateway.h"
#include "features/calls/dismissed_dead_calls.h"
#include "features/calls/fake_media_script_listener.h"
#include "features/calls/incoming_call_handler.h"
#include "features/calls/incoming_call_ringer.h"
#include "features/calls/live_kit_call_service.h"
#include "features/calls/ui/call_navigation.h"
#include "app/router/app_routes.h"
#include "core/session/current_user_provider.h"
#include "platform/media_room/fake_media_hub.h"
#include "platform/media_room/media_room_factory.h"
#include "platform/media_room/system_media_devices.h"
#include "widgets/desktop_microphone_permission.h"
#include "realtime/pusher_service.h"
#include "utils/invitation.h"
#include "utils/storage_url.h"

namespace {

// A machine without a sound system or a camera (a test X server) may be told by its configuration
// what real rooms take in their place: FAKE_MICROPHONE=granted a tone (and the far side's audio
// goes nowhere), FAKE_CAMERA a solid picture of the colour it names.
MediaDeviceStandIns mediaDeviceStandInsOf(const EnvConfig &config)
{
    MediaDeviceStandIns standIns;
    if (!config.isLoaded())
        return standIns;
    standIns.sound = config.find(QStringLiteral("FAKE_MICROPHONE")) == u"granted";
    if (const std::optional<QString> camera = config.find(QStringLiteral("FAKE_CAMERA")); camera && QColor::isValidColorName(*camera))
        standIns.camera = QColor::fromString(*camera);
    return standIns;
}

// The signed-in user's profile name, empty while the profile is not loaded.
QString signedInUserName(ProviderContainer &c)
{
    const auto &profile = c.read(currentUserProvider).value();
    return profile.hasValue() ? profile.data->name : QString();
}

// The same once the profile has loaded: a call placed at once after sign-in still joins its room
// under the user's name. Empty when the profile cannot load.
QCoro::Task<QString> loadedUserName(FutureCell<UserProfile> *profile)
{
    try {
        const UserProfile loaded = co_await profile->result();
        co_return loaded.name;
    } catch (...) {
        co_return QString();
    }
}

} // namespace

// Both forget the account at sign-out, so signing in again (as anyone) binds them afresh.
const Provider<IncomingCallHandler> incomingCallHandlerProvider("incomingCallHandlerProvider", [](ProviderContainer &c) {
    auto handler = std::make_unique<IncomingCallHandler>(c.read(clockProvider), c.read(storageUrlResolverProvider));
    c.read(accountScopeProvider).addCloser(handler.get(), [h = handler.get()]() -> QCoro::Task<> {
        h->reset();
        co_return;
    });
    return handler;
});

const Provider<CallRepository> callRepositoryProvider("callRepositoryProvider", [](ProviderContainer &c) {
    return std::make_unique<CallRepository>(c.read(apiServiceProvider), c.read(preferencesProvider), c.read(clockProvider), c.read(secureStoreProvider),
                                            c.read(usageActionsProvider), c.read(storageUrlResolverProvider));
});

const Provider<LiveKitTokenService> liveKitTokenServiceProvider("liveKitTokenServiceProvider",
                                                                [](ProviderContainer &c) { return std::make_unique<LiveKitTokenService>(c.read(apiServiceProvider)); });

const Provider<CallManager> callManagerProvider("callManagerProvider", [](ProviderContainer &c) {
    return std::make_unique<CallManager>(
        c.read(callRepositoryProvider), [&c]() -> PusherService & { return c.read(pusherServiceProvider); }, c.read(preferencesProvider), c.read(clockProvider));
});

const Provider<LiveKitCallService> liveKitCallServiceProvider("liveKitCallServiceProvider", [](ProviderContainer &c) {
    return std::make_unique<LiveKitCallService>(c.read(clockProvider), c.read(callManagerProvider));
});

const Provider<DismissedDeadCalls> dismissedDeadCallKeysProvider("dismissedDeadCallKeysProvider", [](ProviderContainer &c) {
    const QUrl site(c.read(publicWebUrlProvider));
    return std::make_unique<DismissedDeadCalls>(c.read(preferencesProvider),
                                                site.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString());
});

const Provider<ChatCallGateway> chatCallGatewayProvider("chatCallGatewayProvider", [](ProviderContainer &c) -> std::unique_ptr<ChatCallGateway> {
    return std::make_unique<ApiChatCallGateway>(ApiChatCallGateway::Deps{
        .manager = c.read(callManagerProvider),
        .repository = c.read(callRepositoryProvider),
        .tokens = c.read(liveKitTokenServiceProvider),
        .activeCall = c.read(liveKitCallServiceProvider),
        .dismissed = c.read(dismissedDeadCallKeysProvider),
        .started = c.read(startedCallProvider),
        .screens = &c.read(callScreenNavigatorProvider),
        .userName = [&c] { return loadedUserName(&c.read(currentUserProvider)); },
    });
});

// The media rooms of calls. The service's credentials name the kind of room: "fake:" rooms live
// on this process's media hub (the stand-in's calls), the others need the real media client.
// The fake rooms offer this machine's own audio outputs and screens in their pickers; the outputs
// are listed when a picker first asks (the hub is made just after the first frame).
const Provider<FakeMediaHub> fakeMediaHubProvider("fakeMediaHubProvider", [](ProviderContainer &) {
    auto hub = std::make_unique<FakeMediaHub>();
    hub->setAudioOutputLister(systemAudioOutputs);
    if (QList<MediaScreenSource> screens = systemScreenSources(); !screens.isEmpty())
        hub->setScreenSources(std::move(screens));
    return hub;
});

const Provider<MediaRoomFactory> mediaRoomFactoryProvider("mediaRoomFactoryProvider", [](ProviderContainer &c) {
    return std::make_unique<MediaRoomFactory>(&c.read(fakeMediaHubProvider), mediaDeviceStandInsOf(c.read(envConfigProvider)));
});

const Provider<CallScreenNavigator> callScreenNavigatorProvider("callScreenNavigatorProvider", [](ProviderContainer &c) {
    return std::make_unique<CallScreenNavigator>(
        LiveKitCallScreen::Deps{
            .calls = c.read(callManagerProvider),
            .activeCall = c.read(liveKitCallServiceProvider),
            .repository = c.read(callRepositoryProvider),
            .tokens = c.read(liveKitTokenServiceProvider),
            .api = c.read(apiServiceProvider),
            .rooms = c.read(mediaRoomFactoryProvider),
            .clock = c.read(clockProvider),
            .microphone = &c.read(microphonePermissionProvider),
            .userName = [&c] { return signedInUserName(c); },
        },
        [] { return rootNavigatorKey().host.data(); });
});

const Provider<IncomingCallRinger> incomingCallRingerProvider("incomingCallRingerProvider", [](ProviderContainer &c) {
    auto ringer = std::make_unique<IncomingCallRinger>(IncomingCallRinger::Deps{
        .calls = c.read(callManagerProvider),
        .repository = c.read(callRepositoryProvider),
        .gateway = c.read(chatCallGatewayProvider),
        .screens = c.read(callScreenNavigatorProvider),
        .activeCall = c.read(liveKitCallServiceProvider),
        .connectivity = c.read(connectivityProvider),
        .clock = c.read(clockProvider),
        .dismissed = c.read(dismissedDeadCallKeysProvider),
        .urls = c.read(storageUrlResolverProvider),
        .pusher = [&c]() -> PusherService & { return c.read(pusherServiceProvider); },
        .images = &c.read(imageLoaderProvider),
    });
    c.read(accountScopeProvider).addCloser(ringer.get(), [r = ringer.get()]() -> QCoro::Task<> {
        r->reset();
        co_return;
    });
    return ringer;
});

// The stand-in's scripts for fake-room calls; nothing is listened for until sign-in starts it.
const Provider<FakeMediaScriptListener> fakeMediaScriptListenerProvider("fakeMediaScriptListenerProvider", [](ProviderContainer &c) {
    auto listener = std::make_unique<FakeMediaScriptListener>([&c]() -> FakeMediaHub & { return c.read(fakeMediaHubProvider); },
                                                              [&c]() -> PusherService & { return c.read(pusherServiceProvider); });
    c.read(accountScopeProvider).addCloser(listener.get(), [l = listener.get()]() -> QCoro::Task<> {
        l->reset();
        co_return;
    });
    return listener;
});

// One account's call history never shows to the next: a change of account drops it.
const Provider<FutureCell<QList<CallLog>>> callLogsProvider("callLogsProvider", [](ProviderContainer &c) {
    auto logs = std::make_unique<FutureCell<QList<CallLog>>>([&c] { return c.read(callRepositoryProvider).getCallLogs(); });
    c.read(accountScopeProvider).addCloser(logs.get(), [&c]() -> QCoro::Task<> {
        c.invalidate(callLogsProvider);
        co_return;
    });
    return logs;
});

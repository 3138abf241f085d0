/*
 * Builds the dependency structs of the live lobby, the host page, the viewer page and the
 * analytics page from the container. The lobby's struct also opens the host and viewer pages,
 * building their own structs anew at each opening. Both pages report changes by refreshing the
 * same broadcasts provider that the lobby's cards come from, so the lobby follows what happens in
 * them.
 */
#include "shell/live_deps.h"

#include "core/api/api_service.h"
#include "core/providers/core_providers.h"
#include "core/session/current_user_provider.h"
#include "features/calls/call_repository.h"
#include "features/calls/ui/call_navigation.h"
#include "features/live/live_broadcast_repository.h"
#include "features/live/live_providers.h"
#include "features/live/ui/broadcast_streaming_screen.h"
#include "features/live/ui/broadcast_viewer_screen.h"
#include "platform/media_room/media_room_factory.h"
#include "realtime/pusher_service.h"
#include "utils/share_service_provider.h"
#include "shell/cell_sources.h"
#include "widgets/desktop_theme.h"

#include <QRandomGenerator>
#include <QUrl>

namespace {

// Fetches the call configuration and copies its ICE servers, in order, into the media room's own
// type. No servers gives an empty list. `api` is held by reference, so it must live until the task
// ends.
QCoro::Task<QList<MediaIceServer>> liveIceServers(ApiService &api)
{
    const RtcConfiguration rtc = co_await fetchLiveKitRtcConfiguration(api);
    QList<MediaIceServer> servers;
    for (const IceServer &server : rtc.iceServers)
        servers.append(MediaIceServer{server.urls, server.username, server.credential});
    co_return servers;
}

} // namespace

BroadcastViewerScreen::Deps broadcastViewerScreenDeps(ProviderContainer &c)
{
    // Designated initialisers have to follow the order in which Deps declares its fields. The room
    // and the ICE servers are callbacks, so nothing is created or fetched until the page asks, and
    // each request for servers starts a new fetch.
    return {.repository = c.read(liveBroadcastRepositoryProvider),
            .pusher = c.read(pusherServiceProvider),
            .clock = c.read(clockProvider),
            .openRoom = [&c](const QString &url) { return c.read(mediaRoomFactoryProvider).create(url); },
            .iceServers = [&c] { return liveIceServers(c.read(apiServiceProvider)); },
            .broadcastsChanged = [&c] { c.read(liveBroadcastsProvider).refresh(); }};
}

BroadcastStreamingScreen::Deps broadcastStreamingScreenDeps(ProviderContainer &c)
{
    const QUrl api(c.read(apiServiceProvider).baseUrl());
    // The web origin is the service's base address without path, query and fragment, fixed when
    // the struct is built. `random` gives a number from 0 up to but not including 1.
    return {.repository = c.read(liveBroadcastRepositoryProvider),
            .pusher = c.read(pusherServiceProvider),
            .clock = c.read(clockProvider),
            .permissions = c.read(mediaPermissionsProvider),
            .share = c.read(shareServiceProvider),
            .openRoom = [&c](const QString &url) { return c.read(mediaRoomFactoryProvider).create(url); },
            .iceServers = [&c] { return liveIceServers(c.read(apiServiceProvider)); },
            .broadcastsChanged = [&c] { c.read(liveBroadcastsProvider).refresh(); },
            .profile = cellSourceOf(c, currentUserProvider),
            .webOrigin = api.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString(),
            .random = [] { return QRandomGenerator::global()->generateDouble(); }};
}

LiveAnalyticsScreen::Deps liveAnalyticsScreenDeps(ProviderContainer &c)
{
    // Kept in a non-const local so that its reload can be replaced before the whole source is
    // moved into the struct.
    CellSource<LiveCreatorAnalyticsCell> analytics = cellSourceOf(c, liveCreatorAnalyticsProvider);
    // "Retry" and a pull load again, keeping what shows until the answer comes.
    analytics.reload = [&c] { c.read(liveCreatorAnalyticsProvider).refresh(); };
    return {.analytics = std::move(analytics)};
}

LiveBroadcastScreen::Deps liveBroadcastScreenDeps(ProviderContainer &c)
{
    CellSource<LiveBroadcastsCell> broadcasts = cellSourceOf(c, liveBroadcastsProvider);
    // A reload keeps the cards on screen until the answer replaces them.
    broadcasts.reload = [&c] { c.read(liveBroadcastsProvider).refresh(); };
    // The host and viewer pages open over the lobby's window.
    return {.repository = c.read(liveBroadcastRepositoryProvider),
            .permissions = c.read(mediaPermissionsProvider),
            .broadcasts = std::move(broadcasts),
            .profile = cellSourceOf(c, currentUserProvider),
            .openHost = [&c](QWidget *lobby, qint64 broadcastId, const QJsonObject &answer, LiveHostEntry entry) {
                // window() is the top-level widget around the lobby, or the lobby itself if it has
                // none, so the page is given the whole window and not just the lobby's area.
                auto *screen = new BroadcastStreamingScreen(lobby->window(), broadcastStreamingScreenDeps(c), broadcastId, answer, entry);
                screen->show();
                // Showing a widget inside a window does not move the keyboard focus, so without
                // this line keys would still go to whatever had it before.
                screen->setFocus();
            },
            .openViewer = [&c](QWidget *lobby, qint64 broadcastId, const QJsonObject &answer) {
                // The theme is read at the moment of opening and passed as a plain value; the host
                // page above takes no such argument.
                auto *screen = new BroadcastViewerScreen(lobby->window(), broadcastViewerScreenDeps(c), broadcastId, answer, DesktopTheme::isDark());
                screen->show();
                screen->setFocus();
            }};
}

#pragma once

#include "core/async/clock.h"
#include "core/providers/provider_container.h"
#include "features/calls/chat_call_gateway.h"
#include "features/calls/ui/live_kit_call_screen.h"

#include <QObject>
#include <QPointer>

#include <functional>

class FakeMediaHub;
class MediaRoomFactory;
class NavigatorSurface;

// The window that hosts the router's pages, none before it exists (or once it is gone).
using RootNavigatorHost = std::function<QWidget *()>;
using RootRoute = std::function<NavigatorSurface *(QWidget *window)>;
using RootRoutePushed = std::function<void(QPointer<NavigatorSurface>)>;

// Opens a surface made by `route` over the root navigator's window, waiting for that window to
// be shown: up to 80 looks 200 ms apart (16 s), then "<label>: root navigator not ready after
// 16000 ms" is logged and `pushed` gets none. The surface is made in the event-loop turn after
// the window was found, so a caller that is itself being drawn is not disturbed. `pushed` gets the
// handle of the opened surface, so whoever opened it can later close that one and no other;
// `onRoutePopped` runs when it leaves the stack. A route that throws is logged and `pushed` gets
// none. Nothing more happens once `context` is gone.
void pushRouteOnRootNavigator(Clock &clock, QObject *context, RootNavigatorHost host, RootRoute route, QString label, RootRoutePushed pushed = {},
                              std::function<void()> onRoutePopped = {});

// Opens the in-call screens on the root navigator. UI thread; everything given must outlive it.
class CallScreenNavigator : public QObject {
    Q_OBJECT
public:
    static constexpr int kAttempts = 80;
    static constexpr qint64 kAttemptGapMs = 200;

    CallScreenNavigator(LiveKitCallScreen::Deps screens, RootNavigatorHost host) : _screens(std::move(screens)), _host(std::move(host)) {}

    // The caller's screen of a call placed here. A screen that could not be pushed leaves the
    // call with the call manager.
    void pushLiveKitCallScreenOnRoot(const OutgoingCallScreen &screen);
    // Any in-call screen, logged as `label`; the ring screen gets its Accept and Decline.
    void pushCallScreen(const LiveKitCallScreenInputs &in, const QString &label, std::function<void(QPointer<LiveKitCallScreen>)> opened = {},
                        decltype(LiveKitCallScreen::Deps::acceptPendingCall) accept = {},
                        decltype(LiveKitCallScreen::Deps::declinePendingCall) decline = {});

    // The root navigator's window now; none before it exists.
    [[nodiscard]] QWidget *host() const { return _host ? _host() : nullptr; }

private:
    LiveKitCallScreen::Deps _screens;
    RootNavigatorHost _host;
};

extern const Provider<CallScreenNavigator> callScreenNavigatorProvider;
// The rooms of the in-call screens, and the hub the "fake:" rooms of the stand-in's calls meet on.
extern const Provider<FakeMediaHub> fakeMediaHubProvider;
extern const Provider<MediaRoomFactory> mediaRoomFactoryProvider;

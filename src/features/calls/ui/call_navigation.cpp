/*
 * Opens call screens on the app's root window once that window is visible. Each request is a
 * RootRoutePush: attempt() looks for the window, push() builds and shows the surface on a later
 * turn of the event loop, and finish() reports the outcome and lets the object delete itself.
 * CallScreenNavigator gathers the screen's inputs and supplies the factory that builds it. The
 * callback gets a null pointer after a timeout or a failed build, and is not called at all if the
 * context dies first.
 */
#include "features/calls/ui/call_navigation.h"

#include "core/async/exceptions.h"
#include "widgets/navigator_surface.h"

#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcCallNavigation, "corvessa.calls.navigation")

namespace {

// One push under way: it looks for the window every 200 ms and goes when it is done. A child of
// the pusher's context, so it goes with it.
class RootRoutePush final : public QObject {
public:
    RootRoutePush(Clock &clock, QObject *context, RootNavigatorHost host, RootRoute route, QString label, RootRoutePushed pushed,
                  std::function<void()> onRoutePopped)
        : QObject(context), _clock(clock), _host(std::move(host)), _route(std::move(route)), _label(std::move(label)), _pushed(std::move(pushed)),
          _onRoutePopped(std::move(onRoutePopped))
    {
    }

    void attempt()
    {
        // The host is asked again on each attempt, as the window may come later. An empty host
        // function counts as not ready.
        QPointer<QWidget> host = _host ? _host() : nullptr;
        if (host && host->window()->isVisible()) {
            // One turn of the event loop first: the push must not land inside the paint or the
            // event that asked for it.
            QTimer::singleShot(0, this, [this, host] { push(host); });
            return;
        }
        // The first look has no wait before it: a limit of three would look at 0, 200 and 400 ms
        // and give up at the third.
        if (++_attempts >= CallScreenNavigator::kAttempts) {
            qCWarning(lcCallNavigation).noquote()
                << _label + QStringLiteral(": root navigator not ready after %1 ms").arg(CallScreenNavigator::kAttempts * CallScreenNavigator::kAttemptGapMs);
            finish(nullptr);
            return;
        }
        _retry = _clock.singleShot(CallScreenNavigator::kAttemptGapMs, this, [this] { attempt(); });
    }

private:
    void push(const QPointer<QWidget> &host)
    {
        // The host can be destroyed during the turn in between; the search then goes on under the
        // same limit.
        if (!host) {
            attempt();
            return;
        }
        NavigatorSurface *surface = nullptr;
        try {
            // The route gets the top-level window, not the host widget, and must return a surface
            // or throw. An exception ends here as a null result, so it does not escape into the
            // event loop.
            surface = _route(host->window());
        } catch (...) {
            qCWarning(lcCallNavigation).noquote() << _label + QStringLiteral(" push failed: ") + describeException(std::current_exception());
            finish(nullptr);
            return;
        }
        if (_onRoutePopped)
            QObject::connect(surface, &NavigatorSurface::closed, surface, _onRoutePopped);
        // Raised before it shows: what the screen opens while it shows (the microphone-not-found
        // dialog when there is no input device) stays above it, and keeps the keyboard.
        surface->raise();
        surface->show();
        // Showing the surface may have opened another one above it, and taking the focus then
        // would draw the keyboard away from that one.
        if (RootNavigator::top(surface->window()) == surface)
            surface->setFocus();
        finish(surface);
    }

    void finish(NavigatorSurface *surface)
    {
        if (_pushed)
            _pushed(QPointer<NavigatorSurface>(surface));
        // Deletion is put off because this runs inside the object's own methods, which are still
        // on the stack.
        deleteLater();
    }

    // Held by reference, so the clock must outlive the push.
    Clock &_clock;
    RootNavigatorHost _host;
    RootRoute _route;
    QString _label;
    RootRoutePushed _pushed;
    std::function<void()> _onRoutePopped;
    int _attempts = 0;
    std::unique_ptr<Clock::Timer> _retry;
};

} // namespace

void pushRouteOnRootNavigator(Clock &clock, QObject *context, RootNavigatorHost host, RootRoute route, QString label, RootRoutePushed pushed,
                              std::function<void()> onRoutePopped)
{
    auto *push = new RootRoutePush(clock, context, std::move(host), std::move(route), std::move(label), std::move(pushed), std::move(onRoutePopped));
    // The first look happens before this returns, but a visible window still gets its surface only
    // on a later turn.
    push->attempt();
}

void CallScreenNavigator::pushLiveKitCallScreenOnRoot(const OutgoingCallScreen &screen)
{
    LiveKitCallScreenInputs in;
    in.url = screen.serverUrl;
    in.token = screen.token;
    in.roomName = screen.roomName;
    in.isVideoCall = screen.isVideo;
    in.sessionId = screen.sessionId;
    in.peerName = screen.peerName;
    in.peerAvatar = screen.peerAvatarUrl;
    in.groupId = screen.groupId;
    in.conversationId = screen.conversationId;
    in.isCaller = true;
    pushCallScreen(in, QStringLiteral("LiveKitCallScreen"));
}

void CallScreenNavigator::pushCallScreen(const LiveKitCallScreenInputs &in, const QString &label, std::function<void(QPointer<LiveKitCallScreen>)> opened,
                                         decltype(LiveKitCallScreen::Deps::acceptPendingCall) accept,
                                         decltype(LiveKitCallScreen::Deps::declinePendingCall) decline)
{
    // The handlers go into a copy, so those of one call do not stay in `_screens` for the next.
    LiveKitCallScreen::Deps deps = _screens;
    deps.acceptPendingCall = std::move(accept);
    deps.declinePendingCall = std::move(decline);
    // The factory may run long after this method has returned, so it captures copies. The
    // navigator is the context: destroying it drops a push that still waits.
    pushRouteOnRootNavigator(
        _screens.clock, this, _host, [deps, in](QWidget *window) -> NavigatorSurface * { return new LiveKitCallScreen(window, deps, in); }, label,
        [opened](QPointer<NavigatorSurface> surface) {
            // The cast of a null surface is null, so `opened` hears of a failed push too.
            if (opened)
                opened(QPointer<LiveKitCallScreen>(qobject_cast<LiveKitCallScreen *>(surface.data())));
        });
}

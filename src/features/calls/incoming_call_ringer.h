#pragma once

#include "core/async/clock.h"
#include "core/providers/provider_container.h"
#include "features/calls/chat_call_gateway.h"
#include "features/calls/ui/live_kit_call_screen.h"
#include "utils/storage_url.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <memory>
#include <optional>

class CallManager;
class CallRepository;
class CallScreenNavigator;
class CentredModal;
class ConnectivityNotifier;
class DismissedDeadCalls;
class ImageLoader;
class LiveKitCallService;
class PusherService;

// Rings for calls other people place to the signed-in user. It hears invites on the user's own
// channels ("CallInvite" on "user.<id>", "CallSignal" on "call.<id>") and takes the same invite
// from every other road through `handleInvite`; one session rings once however many roads bring
// it. An invite rings: the call manager holds the session as ringing, the caller hears
// "callee-ringing" 450 ms later (one-to-one calls), and the ring screen opens over the window.
// Accept adopts the session (connecting) and the screen joins the room; Decline tells the service
// for a one-to-one call. A ring nobody answers is dropped after 60 s, and the caller's cancel or
// end closes the ring screen, but never the screen of a call this device is answering (the
// service echoes a cancel to every device of the callee). Another device of the user declining
// closes it too. Invites for another account, from the user, or without a session are ignored
// with a log line. An invite the service still holds is asked for at start (always) and on
// later checks (at most once per 45 s, never offline), so a call placed while this device was
// away rings. A tapped call toast rings only while the service still has the session going.
// A call the user answered (whether or not the join then worked) or declined here, ringing or
// waiting, is over for this device, also after a restart: no road rings it again, however long
// the service keeps offering its invite.
//
// An invite while the user is in a call is a waiting call: it does not ring but is offered in
// the call-waiting dialog for 45 s. "Decline" (or the time running out) declines a one-to-one
// waiting call at the service (a failed decline is kept for retry) and only dismisses a group
// one; "End & Answer" hangs up the current call as its red button would (a group call others
// are still in is left, not ended), then answers the waiting call in a new call screen. The
// waiting caller's cancel or end closes the dialog. UI thread only; everything given must
// outlive it.
class IncomingCallRinger : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kCalleeRingingDelayMs = 450;
    static constexpr qint64 kUnansweredRingMs = 60'000;
    static constexpr qint64 kWaitingCallMs = 45'000;
    static constexpr qint64 kAnswerWaitingAfterMs = 300;
    static constexpr qint64 kInviteCheckIntervalMs = 45'000;

    struct Deps {
        CallManager &calls;
        CallRepository &repository;
        ChatCallGateway &gateway;
        CallScreenNavigator &screens;
        LiveKitCallService &activeCall; // whether others are still in the current call
        ConnectivityNotifier &connectivity;
        Clock &clock;
        DismissedDeadCalls &dismissed; // the calls whose ring is over on this device
        StorageUrlResolver urls;
        // The realtime link, asked for only when the user's channels are subscribed.
        std::function<PusherService &()> pusher;
        ImageLoader *images = nullptr; // the waiting caller's picture; none shows the initial
    };
    explicit IncomingCallRinger(Deps deps, QObject *parent = nullptr);
    ~IncomingCallRinger() override;

    // Listens on the channels of `userId` (bound anew each time; another user also forgets the
    // ringing call of the one before).
    [[nodiscard]] QCoro::Task<> start(qint64 userId);
    // Forgets the user, its channel listeners and any ringing or waiting call (sign-out), so the
    // next sign-in starts afresh.
    void reset();

    // One invite ({"action": "invite", "session_id", "type", "caller": {...}, ...}).
    [[nodiscard]] QCoro::Task<> handleInvite(QVariantMap invite);
    // A call signal's payload from any road: an invite rings, "cancel", "end", "ended" and
    // "declined" end the ring or the waiting call they name; anything else is ignored.
    [[nodiscard]] QCoro::Task<> handleCallSignal(QVariantMap payload);
    // The invite of a tapped call toast: asks the service first, and rings only when the session
    // is not over (a toast may be tapped long after its call ended).
    [[nodiscard]] QCoro::Task<> handleTappedInvite(QVariantMap invite);
    // Asks the service for an invite still waiting for the user and rings it. Unless `force`d,
    // at most once per 45 s and one at a time; never offline.
    [[nodiscard]] QCoro::Task<> fetchPendingInvite(bool force = false);
    // The ring screen's Accept: the pending call becomes the manager's connecting call.
    [[nodiscard]] QCoro::Task<bool> acceptPendingCallInPlace();
    // The ring screen's Decline (a one-to-one call's decline goes to the service).
    [[nodiscard]] QCoro::Task<> declinePendingIncomingCall(qint64 sessionId, std::optional<qint64> groupId);

    [[nodiscard]] const std::optional<CallSession> &pendingSession() const { return _pending; }
    [[nodiscard]] LiveKitCallScreen *ringScreen() const { return _ringScreen; }
    [[nodiscard]] const std::optional<CallSession> &waitingSession() const { return _waiting; }

    // The call-waiting dialog's answers.
    void declineWaitingCall();
    [[nodiscard]] QCoro::Task<> endCurrentAndAnswerWaiting();

private:
    void onCallSignal(const QJsonValue &data);
    void onCallOver(const QVariantMap &payload);
    [[nodiscard]] bool isAnswering(qint64 sessionId) const;
    void tearDownPending(qint64 sessionId);
    void onManagerState();
    void clearPending();
    void showRing();
    void offerWaitingCall(const CallSession &session, const QString &callerName, const std::optional<QString> &avatar);
    void clearWaiting();
    void closeWaitingDialogs();
    QCoro::Task<> notifyCalleeRinging(qint64 sessionId);

    Deps _deps;
    std::optional<qint64> _userId;
    std::optional<CallSession> _pending;
    QString _pendingCallerName;
    std::optional<QString> _pendingAvatar;
    bool _ringPushInFlight = false;
    QPointer<LiveKitCallScreen> _ringScreen;
    std::unique_ptr<Clock::Timer> _calleeRinging;
    std::unique_ptr<Clock::Timer> _unanswered;
    std::unique_ptr<QObject> _listening; // owns the channel listeners of the current user
    std::optional<CallSession> _waiting;
    QString _waitingCallerName;
    std::optional<QString> _waitingAvatar;
    std::unique_ptr<Clock::Timer> _waitingTimer;
    QList<QPointer<CentredModal>> _waitingDialogs; // the dialogs this ringer opened, and no others
    bool _inviteFetchInFlight = false;
    std::optional<qint64> _lastInviteFetchMs; // start of the last check, failed or not
};

extern const Provider<IncomingCallRinger> incomingCallRingerProvider;

#pragma once

#include "core/async/clock.h"
#include "core/providers/provider_container.h"
#include "data/calls/chat_call_gateway.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class CallRepository;
class CallSignalPayload;
class Preferences;
class PusherService;

enum class CallState { Idle, Calling, Ringing, Connecting, Connected, Ended };
// "CallState.idle" and so on, for log lines.
[[nodiscard]] QString callStateText(CallState state);

// One callback slot of the call manager: it holds at most one function, and the one who set it
// can clear it only while it still holds its own (a later screen may have taken it over).
template <typename... Args>
class CallCallbackSlot {
public:
    void set(const void *owner, std::function<void(Args...)> fn)
    {
        _owner = owner;
        _fn = std::move(fn);
    }
    void clear()
    {
        _owner = nullptr;
        _fn = nullptr;
    }
    // Clears the slot only when `owner` set what it holds.
    void clearIfOwnedBy(const void *owner)
    {
        if (_owner == owner)
            clear();
    }
    [[nodiscard]] bool isSet() const { return static_cast<bool>(_fn); }
    [[nodiscard]] bool isOwnedBy(const void *owner) const { return isSet() && _owner == owner; }
    void operator()(Args... args) const
    {
        if (_fn)
            _fn(args...);
    }

private:
    const void *_owner = nullptr;
    std::function<void(Args...)> _fn;
};

// The one state machine of this device's current call. It places outgoing calls, arms the answer
// timer, reads the call signals of the current session, tells the in-call screen what happened
// through its callback slots and ends calls in one of four ways (end, decline or leave with the
// service, or locally only) without waiting for the service: a failed end, decline or leave is
// kept in a pending list of the signed-in account and tried again on the next window focus.
//
// One per signed-in account (the calls' provider scope); UI thread only. `repository`,
// `pusher`, `prefs` and `clock` must outlive it.
class CallManager : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kAnswerTimeoutMs = 60'000;
    static constexpr qint64 kNoAnswerEndDelayMs = 2'000;
    // The bases of the pending lists; each account keeps its own under base + "." + its user id.
    static inline const QString kPendingEndKey = QStringLiteral("pending_end_call_ids");
    static inline const QString kPendingDeclineKey = QStringLiteral("pending_decline_call_ids");
    static inline const QString kPendingLeaveKey = QStringLiteral("pending_leave_call_ids");

    // The realtime link is asked for only when a call's channel is subscribed, so that making the
    // manager (the chat views' gateway does) never starts it.
    using PusherSource = std::function<PusherService &()>;
    CallManager(CallRepository &repository, PusherSource pusher, Preferences &prefs, Clock &clock, QObject *parent = nullptr);
    ~CallManager() override;

    [[nodiscard]] CallState state() const { return _state; }
    [[nodiscard]] const std::optional<CallSession> &currentSession() const { return _currentSession; }
    [[nodiscard]] bool isCaller() const { return _isCaller; }
    [[nodiscard]] bool liveKitRoomConnected() const { return _liveKitRoomConnected; }
    // Neither idle nor ended.
    [[nodiscard]] bool isBusy() const { return _state != CallState::Idle && _state != CallState::Ended; }
    // The preference key of a pending list for the account signed in now.
    [[nodiscard]] QString pendingKey(const QString &base) const;

    // The in-call screen's slots (see CallCallbackSlot).
    CallCallbackSlot<CallState> onCallStateChanged;
    CallCallbackSlot<const QJsonObject &> onSignalPayload;
    CallCallbackSlot<const QString &> onMessage;
    CallCallbackSlot<> onTimeout;
    CallCallbackSlot<qint64> onParticipantLeft;

    // Places a call ("voice" or "video"; a one-to-one chat passes the conversation, the call log
    // the callee or the group, a group chat the group). Only from idle or ended, else it fails with
    // "Please end your current call before starting a new one". A refusal of the service leaves
    // the state ended and is thrown on (a CallStartException keeps its text; anything else reads
    // "Failed to start call: …").
    [[nodiscard]] QCoro::Task<> startCall(QString type, std::optional<qint64> calleeId = std::nullopt,
                                          std::optional<qint64> conversationId = std::nullopt, std::optional<qint64> groupId = std::nullopt);
    // A "CallSignal" event's data (a map or JSON text). Malformed data, or a payload that names no
    // session, is logged once and dropped; a payload of another session changes nothing.
    void handleSignal(const QJsonValue &eventData);

    // Ending: the state is ended at once and the request runs in the background.
    [[nodiscard]] QCoro::Task<> endCall(QString reason = {}, std::optional<qint64> sessionIdOverride = std::nullopt);
    [[nodiscard]] QCoro::Task<> declineCall(std::optional<qint64> groupId, qint64 sessionId);
    [[nodiscard]] QCoro::Task<> leaveCall(qint64 sessionId);
    // Declines a call other than the current one (a waiting call) at the service, leaving the
    // current call as it is; a failed request is kept for retry like any decline.
    void declineOtherSession(qint64 sessionId);
    [[nodiscard]] QCoro::Task<> abandonCallLocally(std::optional<qint64> sessionIdOverride = std::nullopt);

    // Subscribes the current session's signal channel ("group.<g>.call", else "call.<own id>",
    // else "conversation.<c>" or "call.<callee>" without an own id); nothing without a session.
    [[nodiscard]] QCoro::Task<> ensureSignalingSubscribed();

    // The in-call screen's reports about the media room.
    void notifyRemoteParticipantJoined();
    void notifyLiveKitRoomConnected() { _liveKitRoomConnected = true; }
    void notifyLiveKitRoomDisconnected();

    // For the incoming-call handler and the join by link: this device is the callee of `session`,
    // in `state` (ringing while the invite shows, connecting once answered or joined).
    void adoptIncomingSession(CallSession session, CallState state);

    [[nodiscard]] QCoro::Task<> retryPendingEndCalls();
    [[nodiscard]] QCoro::Task<> retryPendingLeaveCalls();
    [[nodiscard]] QCoro::Task<> retryPendingDeclineCalls();

Q_SIGNALS:
    // After every state emission (also of the state already held), beside onCallStateChanged.
    void stateChanged(CallState state);

private:
    enum class ServerAction { End, Decline, Leave, None };

    void emitState(CallState state);
    void armAnswerTimer();
    void cancelAnswerTimer();
    void onAnswerTimeout();
    void applySignal(const CallSignalPayload &payload);
    void finishCallSession(ServerAction action, std::optional<qint64> sessionIdOverride, QString reason = {});
    QCoro::Task<> runServerAction(ServerAction action, qint64 sessionId, QString reason, QString pendingKey);
    void storePendingServerAction(const QString &key, qint64 sessionId);
    QCoro::Task<> retryPendingServerActions(QString key, std::function<QCoro::Task<>(qint64)> request);

    CallRepository &_repository;
    PusherSource _pusher;
    Preferences &_prefs;
    Clock &_clock;
    CallState _state = CallState::Idle;
    std::optional<CallSession> _currentSession;
    bool _isCaller = false;
    bool _liveKitRoomConnected = false;
    std::unique_ptr<Clock::Timer> _answerTimer;
    std::unique_ptr<Clock::Timer> _noAnswerEnd;
    QSet<QString> _subscribedChannels;
};

extern const Provider<CallManager> callManagerProvider;
